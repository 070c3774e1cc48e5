#include "Clock.h"
#include "ControllerSim.h"
#include "CpuTime.h"
#include "Dialogs.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "Threads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

constexpr int Com = 3;

// The program's port on the simulator's line, through the "Ports" mapping.
struct SimPort {
    TestEnvironment env;
    ControllerSim sim;
    SerialCommPort port;

    SimPort() {
        saveSetting("Ports", QStringLiteral("COM%1").arg(Com), sim.devicePath());
        port.setCommPort(Com);
    }
    void open() { port.setPortOpen(true); }
};

// Waits, without running events, until the kernel holds n bytes for the program.
bool reachesProgram(const ControllerSim& sim, int n) {
    if (!sim.waitUntilSent(2000))
        return false;
    QElapsedTimer t;
    t.start();
    while (sim.pendingForProgram() < n && t.elapsed() < 2000)
        QThread::msleep(1);
    return sim.pendingForProgram() == n;
}

// Stops the program's output as a controller that sent XOFF does: what the
// program outputs from then on stays queued.
void stopTheLine(SimPort& f) {
    f.port.setHandshaking(Handshaking::XOnXOff);
    f.open();
    // XOFF last: any character after it would let the line go on (IXANY).
    // Clearing the input waits until the kernel has taken the whole burst.
    f.sim.sendText("ready\x13");
    QVERIFY(reachesProgram(f.sim, 5));
    f.port.clearInBuffer();
}

// The two calls that let the output leave the line first.
void closingOrChangingTheSettings() {
    QTest::addColumn<bool>("closing");
    QTest::newRow("closing") << true;
    QTest::newRow("changing the settings") << false;
}

// What closing the port or changing its settings threw, and how long it took.
struct Ending {
    std::optional<RuntimeError> error;
    qint64 ms = 0;
};

Ending closeOrChange(SimPort& f, bool closing) {
    Ending end;
    QElapsedTimer wall;
    wall.start();
    try {
        if (closing)
            f.port.setPortOpen(false);
        else
            f.port.setSettings("38400,N,8,1");
    } catch (const RuntimeError& e) {
        end.error = e;
    }
    end.ms = wall.elapsed();
    return end;
}

// A port left as the call found it: closed after a close, open at its
// settings after a settings change that failed.
void checkLeftAsBefore(SimPort& f, bool closing) {
    QCOMPARE(f.port.portOpen(), !closing);
    if (!closing) {
        QCOMPARE(f.port.settings(), QString("9600,N,8,1"));
        QCOMPARE(f.sim.programBaudRate(), 9600);
    }
}

// After a loss was told: the port opens on a device that is back and talks to it.
void opensOnADeviceThatIsBack(SimPort& f) {
    ControllerSim back;
    saveSetting("Ports", QStringLiteral("COM%1").arg(Com), back.devicePath());
    f.open();
    f.port.output("x");
    QVERIFY(back.waitForReceived(1, 2000));
}

QString lostOn(const SimPort& f) {
    return QStringLiteral("Connection lost on port COM%1 (%2): ").arg(Com).arg(f.sim.devicePath());
}

// Runs `call`, ending the whole run when it has not returned within `ms`: a
// call that never returns fails at once instead of holding the run.
template <typename Call> auto returnsWithin(int ms, Call&& call) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; }))
            qFatal("The call did not return within %d ms", ms);
    });
    const auto stop = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        returned.notify_one();
        watchdog.join();
    });
    return call();
}

// Descriptors this process holds.
int descriptorCount() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

const QByteArray Sequence = QByteArrayLiteral("\x99\xB5\x12\x5C");
constexpr int PeriodMs = 20;

// Threads of this process: a paced output leaves none behind.
int threadCount() {
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Sequences the simulator heard, once the line is quiet for a few periods.
int sequencesHeard(const ControllerSim& sim) {
    QThread::msleep(5 * PeriodMs);
    return static_cast<int>(sim.receivedBytes().count(Sequence));
}

QString portprobe() {
    return QCoreApplication::applicationDirPath() + "/portprobe";
}

// Runs portprobe to its end and returns its one line of output.
QString probe(const QStringList& args) {
    QProcess p;
    p.start(portprobe(), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QStringLiteral("portprobe failed: ") + p.readAll();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void outputLeavesWithoutEventLoop();
    void inputSeesWhatTheKernelHolds_data();
    void inputSeesWhatTheKernelHolds();
    void openFlushesInputThatCameWhileClosed();
    void settingsApplyToAnOpenPort();
    void openErrorsNameDeviceAndCause_data();
    void openErrorsNameDeviceAndCause();
    void waitSleepsInTheKernel_data();
    void waitSleepsInTheKernel();
    void waitEndsWhenTheCountWaits_data();
    void waitEndsWhenTheCountWaits();
    void stoppedLineDrainIsBounded_data();
    void stoppedLineDrainIsBounded();
    void heldDrainIsBounded_data();
    void heldDrainIsBounded();
    void lossInTheDrainIsTold_data();
    void lossInTheDrainIsTold();
    void lossIsToldByTheNextOpenOrClose_data();
    void lossIsToldByTheNextOpenOrClose();
    void refusedSettings_data();
    void refusedSettings();
    void lossWhileIdle();
    void lossEndsTheWaitInProgress();
    void pacedOutput_data();
    void pacedOutput();
    void pacedOutputWhileTheCallerStalls();
    void pacedOutputStopsAtTheAnswer();
    void pacedOutputEndsWithTheDevice();
    void pacedOutputEndsWithAnError();
    void pacedOutputWithNothingToSend_data();
    void pacedOutputWithNothingToSend();
    void noThreadToBeHad_data();
    void noThreadToBeHad();
};

void TestSerialPort::outputLeavesWithoutEventLoop() {
    SimPort f;
    f.open();
    const QByteArray request("\x02\x85"
                             "0080\x03"
                             "8E");
    f.port.output(request);
    // Blocks this thread, so no event loop can push the bytes out for the port.
    QVERIFY(f.sim.waitForReceived(request.size(), 2000));
    QCOMPARE(f.sim.receivedBytes(), request);
}

void TestSerialPort::inputSeesWhatTheKernelHolds_data() {
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<QByteArray>("firstRead");
    QTest::newRow("InputLen 0 reads everything") << 0 << QByteArray("abc");
    QTest::newRow("InputLen 1 reads one byte") << 1 << QByteArray("a");
}

void TestSerialPort::inputSeesWhatTheKernelHolds() {
    QFETCH(int, inputLen);
    QFETCH(QByteArray, firstRead);
    SimPort f;
    f.open();
    f.port.setInputLen(inputLen);
    QCOMPARE(f.port.inBufferCount(), 0);
    f.sim.sendText("abc");
    QVERIFY(reachesProgram(f.sim, 3));
    QCOMPARE(f.port.inBufferCount(), 3); // no event loop ran: the count pulled them
    QCOMPARE(f.port.input(), firstRead);
    QCOMPARE(f.port.inBufferCount(), 3 - firstRead.size());
    f.port.clearInBuffer();
    QCOMPARE(f.port.inBufferCount(), 0);
    // Clearing also drops what the kernel holds.
    f.sim.sendText("xyz");
    QVERIFY(reachesProgram(f.sim, 3));
    f.port.clearInBuffer();
    QCOMPARE(f.port.inBufferCount(), 0);
    QCOMPARE(f.port.input(), QByteArray());
}

void TestSerialPort::openFlushesInputThatCameWhileClosed() {
    SimPort f;
    f.sim.sendText("stale bytes");
    QVERIFY(reachesProgram(f.sim, 11));
    f.open();
    QCOMPARE(f.port.inBufferCount(), 0);
    f.sim.sendText("fresh");
    QVERIFY(reachesProgram(f.sim, 5));
    QCOMPARE(f.port.input(), QByteArray("fresh"));
}

void TestSerialPort::settingsApplyToAnOpenPort() {
    SimPort f;
    f.port.setSettings("38400,N,8,1");
    f.open();
    QCOMPARE(f.sim.programBaudRate(), 38400);
    f.port.setSettings("9600,N,8,1");
    QCOMPARE(f.sim.programBaudRate(), 9600);
    f.port.setPortOpen(false);
    f.port.setSettings("19200,N,8,1"); // kept for the next open
    f.open();
    QCOMPARE(f.sim.programBaudRate(), 19200);
}

void TestSerialPort::openErrorsNameDeviceAndCause_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("cause");
    QTest::newRow("device does not exist") << "missing"
                                           << "the device does not exist";
    QTest::newRow("device held by another process") << "held"
                                                    << "the device is in use by another program";
    QTest::newRow("no permission") << "forbidden"
                                   << "permission denied";
}

void TestSerialPort::openErrorsNameDeviceAndCause() {
    QFETCH(QString, situation);
    QFETCH(QString, cause);
    SimPort f;
    QString device = f.sim.devicePath();
    QString message;
    if (situation == "missing") {
        device = f.env.settingsFolder() + "/ttyNone";
        saveSetting("Ports", QStringLiteral("COM%1").arg(Com), device);
        try {
            f.open();
        } catch (const RuntimeError& e) {
            QCOMPARE(e.kind(), ErrorKind::PortUnavailable);
            message = e.message();
        }
    } else if (situation == "held") {
        QProcess holder;
        holder.start(portprobe(), {"hold", device, QString::number(Com)});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("open"));
        try {
            f.open();
        } catch (const RuntimeError& e) {
            message = e.message();
        }
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        f.open(); // free again once the other process let go
        QVERIFY(f.port.portOpen());
    } else {
        // Root ignores file modes, so the probe drops to nobody first.
        const QByteArray path = device.toLocal8Bit();
        QCOMPARE(::chmod(path.constData(), ::geteuid() == 0 ? 0600 : 0000), 0);
        const QString out = probe({"open", device, QString::number(Com), "--as-nobody"});
        QVERIFY2(out.startsWith("error: "), qPrintable(out));
        message = out.mid(7);
    }
    QVERIFY2(message.contains(QStringLiteral("COM%1").arg(Com)), qPrintable(message));
    QVERIFY2(message.contains(device), qPrintable(message));
    QVERIFY2(message.contains(cause), qPrintable(message));
}

// The wait's whole time, whether nothing or too little comes, is spent asleep:
// a wait that spins takes about all of it. A whole second, so that the few
// wake-ups' fixed cost stays small beside it also on a crowded machine.
void TestSerialPort::waitSleepsInTheKernel_data() {
    QTest::addColumn<bool>("letEventsRun");
    QTest::addColumn<QByteArray>("arriving");
    QTest::addColumn<int>("awaited");
    QTest::newRow("nothing comes") << false << QByteArray() << 1;
    QTest::newRow("nothing comes, events run") << true << QByteArray() << 1;
    QTest::newRow("fewer characters than awaited") << false << QByteArray("QE\r") << 12;
    QTest::newRow("fewer characters than awaited, events run") << true << QByteArray("QE\r") << 13;
}

void TestSerialPort::waitSleepsInTheKernel() {
    QFETCH(bool, letEventsRun);
    QFETCH(QByteArray, arriving);
    QFETCH(int, awaited);
    SimPort f;
    f.open();
    if (!arriving.isEmpty())
        f.sim.sendText(arriving, 0, 0, 20);
    const CallCost cost = costOf([&] {
        QVERIFY(!f.port.waitForCount(awaited, platform::clock().now() + 1.0, letEventsRun));
    });
    QVERIFY2(cost.wallMs >= 990, qPrintable(QString::number(cost.wallMs)));
    QVERIFY2(sleptInTheKernel(cost), qPrintable(costText(cost)));
    QCOMPARE(f.port.inBufferCount(), int(arriving.size()));
}

// The wait ends as soon as the count waits, long before its deadline; window
// events run during it only where it lets them.
void TestSerialPort::waitEndsWhenTheCountWaits_data() {
    QTest::addColumn<bool>("letEventsRun");
    QTest::newRow("events run") << true;
    QTest::newRow("no events") << false;
}

void TestSerialPort::waitEndsWhenTheCountWaits() {
    QFETCH(bool, letEventsRun);
    SimPort f;
    f.open();
    f.sim.sendText("answer", 2, 30, 50);
    bool eventRan = false;
    QObject guard;
    QTimer::singleShot(0, &guard, [&eventRan] { eventRan = true; });
    QElapsedTimer wall;
    wall.start();
    QVERIFY(f.port.waitForCount(6, platform::clock().now() + 10.0, letEventsRun));
    QVERIFY2(wall.elapsed() < 5000, qPrintable(QString::number(wall.elapsed())));
    QCOMPARE(f.port.input(), QByteArray("answer"));
    QCOMPARE(eventRan, letEventsRun);
}

// A controller that stopped the line (XOFF) and died holds the program's
// output: closing the port or changing its settings gives up on it after its
// line time and a margin, drops it and says so, instead of waiting for good.
void TestSerialPort::stoppedLineDrainIsBounded_data() {
    closingOrChangingTheSettings();
}

void TestSerialPort::stoppedLineDrainIsBounded() {
    QFETCH(bool, closing);
    SimPort f;
    stopTheLine(f);
    f.port.output("abc"); // stays queued: the line is stopped

    const Ending end = closeOrChange(f, closing);
    // Three characters' line time and the margin of half a second.
    QVERIFY2(end.ms < 1500, qPrintable(QString::number(end.ms)));
    QVERIFY(end.error);
    QCOMPARE(end.error->kind(), ErrorKind::DeviceIO);
    const QString message = end.error->message();
    QVERIFY2(message.startsWith(QStringLiteral("Port COM%1 (%2): 3 characters could not be sent")
                                    .arg(Com)
                                    .arg(f.sim.devicePath())),
             qPrintable(message));
    QVERIFY2(message.contains("XOFF"), qPrintable(message));
    checkLeftAsBefore(f, closing);
    if (!closing)
        f.port.setPortOpen(false);
    // The dropped characters never reach the controller once the line runs again.
    f.open();
    f.sim.sendText("\x11");
    f.port.output("z");
    QVERIFY(f.sim.waitForReceived(1, 2000));
    f.port.setPortOpen(false);
    QCOMPARE(f.sim.receivedBytes(), QByteArray("z"));
}

// An adapter that does XOn/XOff in its chip holds the characters a controller
// stopped there while the kernel's queue reads empty, and the device's own
// drain waits for them for good: closing the port or changing its settings
// still ends within the drain's bound, says that they were dropped, and
// leaves no thread behind.
void TestSerialPort::heldDrainIsBounded_data() {
    closingOrChangingTheSettings();
}

void TestSerialPort::heldDrainIsBounded() {
    QFETCH(bool, closing);
    SimPort f;
    f.port.setHandshaking(Handshaking::XOnXOff);
    f.open();
    f.port.output("abc");
    QVERIFY(f.sim.waitForReceived(3, 2000));
    const int threads = threadCount();
    f.sim.holdDrains(10000);

    const Ending end = closeOrChange(f, closing);
    // Nothing queued: the margin of half a second alone.
    QVERIFY2(end.ms < 1500, qPrintable(QString::number(end.ms)));
    QVERIFY(end.error);
    QCOMPARE(end.error->kind(), ErrorKind::DeviceIO);
    const QString message = end.error->message();
    QVERIFY2(message.startsWith(QStringLiteral("Port COM%1 (%2): the characters the device still "
                                               "held could not be sent and were dropped")
                                    .arg(Com)
                                    .arg(f.sim.devicePath())),
             qPrintable(message));
    QVERIFY2(message.contains("XOFF"), qPrintable(message));
    checkLeftAsBefore(f, closing);
    QCOMPARE(threadCount(), threads);
}

// A device that hangs up while output waits for it (a controller that
// stopped the line and lost power) takes the output with it: the close or
// settings change that meets the loss tells it, once, and the port ends
// closed. Before the call the loss shows as a queue the device can no longer
// read, during it as a write that fails.
void TestSerialPort::lossInTheDrainIsTold_data() {
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("hangUpInMs"); // 0: before the call
    constexpr int Queued = 200 * 1024;
    QTest::newRow("200 KB queued, hung up before closing") << true << Queued << 0;
    QTest::newRow("200 KB queued, hung up while closing") << true << Queued << 300;
    QTest::newRow("200 KB queued, hung up before changing the settings") << false << Queued << 0;
    QTest::newRow("200 KB queued, hung up while changing the settings") << false << Queued << 300;
    QTest::newRow("nothing queued, hung up before closing") << true << 0 << 0;
    QTest::newRow("nothing queued, hung up before changing the settings") << false << 0 << 0;
}

void TestSerialPort::lossInTheDrainIsTold() {
    QFETCH(bool, closing);
    QFETCH(int, queued);
    QFETCH(int, hangUpInMs);
    SimPort f;
    stopTheLine(f);
    if (queued > 0)
        f.port.output(QByteArray(queued, 'x')); // stays queued: the line is stopped
    if (hangUpInMs == 0)
        f.sim.vanish();
    else
        f.sim.vanishIn(hangUpInMs);

    const Ending end = closeOrChange(f, closing);
    // Long before the 200 KB's line time of four minutes.
    QVERIFY2(end.ms < 2000, qPrintable(QString::number(end.ms)));
    QVERIFY2(end.error, "the loss was not told");
    QCOMPARE(end.error->kind(), ErrorKind::DeviceIO);
    QVERIFY2(end.error->message().startsWith(lostOn(f)), qPrintable(end.error->message()));
    QVERIFY(!f.port.portOpen());
    f.port.setPortOpen(false); // told once: now a closed port like any other
}

// A loss the port met while the program idled is told by the next open or
// close, not dropped by it.
void TestSerialPort::lossIsToldByTheNextOpenOrClose_data() {
    QTest::addColumn<bool>("closing");
    QTest::newRow("closing") << true;
    QTest::newRow("opening") << false;
}

void TestSerialPort::lossIsToldByTheNextOpenOrClose() {
    QFETCH(bool, closing);
    SimPort f;
    f.open();
    f.sim.vanish();
    QTRY_VERIFY(!f.port.portOpen()); // noticed while the program idles

    try {
        f.port.setPortOpen(!closing);
        QFAIL("the loss was not told");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::DeviceIO);
        QVERIFY2(e.message().startsWith(lostOn(f)), qPrintable(e.message()));
    }
    QVERIFY(!f.port.portOpen());
    // Told once: a device that is back opens again.
    opensOnADeviceThatIsBack(f);
}

void TestSerialPort::refusedSettings_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("whileOpen");
    // A pseudo-terminal keeps its characters at 8 bits without parity, and no
    // terminal has one and a half stop bits.
    QTest::newRow("parity, opening") << "9600,E,8,1"
                                     << "parity E" << false;
    QTest::newRow("parity, on the open port") << "38400,O,8,1"
                                              << "parity O" << true;
    QTest::newRow("data bits") << "9600,N,7,1"
                               << "7 data bits" << true;
    QTest::newRow("stop bits") << "9600,N,8,1.5"
                               << "1.5 stop bits" << true;
}

void TestSerialPort::refusedSettings() {
    QFETCH(QString, settings);
    QFETCH(QString, refused);
    QFETCH(bool, whileOpen);
    SimPort f;
    if (whileOpen)
        f.open();
    QString message;
    try {
        f.port.setSettings(settings);
        f.open();
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::InvalidPortSetting);
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("COM%1").arg(Com)), qPrintable(message));
    QVERIFY2(message.contains(f.sim.devicePath()), qPrintable(message));
    QVERIFY2(message.contains(refused), qPrintable(message));
    // An open port stays open at its settings; a closed one stays closed.
    QCOMPARE(f.port.portOpen(), whileOpen);
    QCOMPARE(f.port.settings(), whileOpen ? QString("9600,N,8,1") : settings);
    if (whileOpen) {
        QCOMPARE(f.sim.programBaudRate(), 9600);
        f.port.output("x");
        QVERIFY(f.sim.waitForReceived(1, 2000));
        QVERIFY(f.sim.transcript().first().atSpeed);
    }
}

void TestSerialPort::lossWhileIdle() {
    SimPort f;
    f.open();
    f.sim.vanish();
    // The program idles in its event loop, as behind a message box.
    const CallCost idling = costOf([] { QTest::qWait(1000); });
    QVERIFY2(sleptInTheKernel(idling), qPrintable(costText(idling)));
    QVERIFY(!f.port.portOpen());

    // Told once, at the next call, with the device and the cause.
    try {
        f.port.output("more");
        QFAIL("the loss was not reported");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::DeviceIO);
        const QString lost =
            QStringLiteral("Connection lost on port COM%1 (%2): ").arg(Com).arg(f.sim.devicePath());
        QVERIFY2(e.message().startsWith(lost) && e.message().size() > lost.size(),
                 qPrintable(e.message()));
        // What the operator can act on, not the words of the call that met
        // the loss ("Inappropriate ioctl for device" on a pseudo-terminal).
        QVERIFY2(e.message().contains("the device is gone") &&
                     e.message().contains("check that it is plugged in") &&
                     !e.message().contains("ioctl"),
                 qPrintable(e.message()));
    }
    // From then on a closed port like any other.
    const auto notOpen = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const RuntimeError& e) {
            return e.kind() == ErrorKind::PortNotOpen;
        }
        return false;
    };
    QVERIFY(notOpen([&] { f.port.output("more"); }));
    QVERIFY(notOpen([&] { f.port.inBufferCount(); }));
    QVERIFY(notOpen([&] { f.port.input(); }));
    QVERIFY(notOpen([&] { f.port.waitForCount(1, platform::clock().now() + 0.1, true); }));
    f.port.clearInBuffer();
    QCOMPARE(f.env.dialogs.shown().size(), 0); // the serial layer shows no box

    // A device that is back opens again.
    opensOnADeviceThatIsBack(f);
}

void TestSerialPort::lossEndsTheWaitInProgress() {
    SimPort f;
    f.open();
    f.sim.vanishIn(100);
    QElapsedTimer wall;
    wall.start();
    QVERIFY_THROWS_EXCEPTION(RuntimeError,
                             f.port.waitForCount(1, platform::clock().now() + 5.0, false));
    QVERIFY2(wall.elapsed() < 2000, qPrintable(QString::number(wall.elapsed())));
    QVERIFY(!f.port.portOpen());
    QCOMPARE(f.env.dialogs.shown().size(), 0);
}

void TestSerialPort::pacedOutput_data() {
    QTest::addColumn<int>("stopAt"); // 0: never
    QTest::newRow("every send, the last period waited out") << 0;
    QTest::newRow("stopped at the third") << 3;
    QTest::newRow("stopped at the first") << 1;
}

// The sequences leave whole, after what was output before, and no more than
// the watcher allows: it stops them before the next send, so at most the one
// on its way while it looked goes out after. Closing right after lets every
// one reach the line.
void TestSerialPort::pacedOutput() {
    QFETCH(int, stopAt);
    SimPort f;
    f.open();
    const int threads = threadCount();
    f.port.output("before");
    QList<int> seen;
    int stopSaid = 0; // the count at which the watcher first said stop
    QElapsedTimer wall;
    wall.start();

    const int sent = f.port.outputPaced(Sequence, PeriodMs, 5, [&](int n) {
        seen.append(n);
        const bool more = stopAt == 0 || n < stopAt;
        if (!more && stopSaid == 0)
            stopSaid = n;
        return more;
    });

    const qint64 ms = wall.elapsed();
    QVERIFY(seen.first() >= 1);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    if (stopAt == 0) {
        QCOMPARE(sent, 5);
        QCOMPARE(seen.last(), 5);
        // The last sequence's period too: absolute deadlines, none skipped.
        QVERIFY2(ms >= 5 * PeriodMs - 1, qPrintable(QString::number(ms)));
    } else {
        QCOMPARE(seen.last(), stopSaid);
        QVERIFY(stopSaid >= stopAt);
        QVERIFY2(sent <= stopSaid + 1, qPrintable(QStringLiteral("%1 %2").arg(sent).arg(stopSaid)));
    }
    QCOMPARE(threadCount(), threads);
    f.port.setPortOpen(false);
    QCOMPARE(f.sim.receivedBytes(), "before" + Sequence.repeated(sent));
    QCOMPARE(sequencesHeard(f.sim), sent);
}

// The sends keep going while the thread that watches is held up (painting,
// answering a screen reader): a caller that sent itself would send once.
void TestSerialPort::pacedOutputWhileTheCallerStalls() {
    SimPort f;
    f.open();
    int heardDuringStall = -1;
    f.port.outputPaced(Sequence, PeriodMs, 20, [&](int n) {
        if (n == 1) {
            QThread::msleep(10 * PeriodMs);
            heardDuringStall = static_cast<int>(f.sim.receivedBytes().count(Sequence));
        }
        return true;
    });
    // About ten are due meanwhile; a loaded machine may hold the sender back a little.
    QVERIFY2(heardDuringStall >= 4, qPrintable(QString::number(heardDuringStall)));
}

// An answer the watcher sees stops the sending before the next send: at most
// the one on its way while the watcher looked goes out after it.
void TestSerialPort::pacedOutputStopsAtTheAnswer() {
    SimPort f;
    f.sim.onReceive([](const QByteArray& received) {
        return received.count(Sequence) >= 3 ? QByteArray("awake") : QByteArray();
    });
    f.open();
    QByteArray input;
    int sawAt = 0;

    const int sent = f.port.outputPaced(Sequence, PeriodMs, 100, [&](int n) {
        input += f.port.input();
        if (sawAt == 0 && input.contains("awake"))
            sawAt = n;
        return !input.contains("awake");
    });

    QVERIFY(input.contains("awake"));
    QVERIFY2(sawAt >= 3 && sent <= sawAt + 1,
             qPrintable(QStringLiteral("%1 %2").arg(sawAt).arg(sent)));
    QCOMPARE(sequencesHeard(f.sim), sent);
}

// A device that vanishes ends the sending at once with the loss, the port
// closed and no thread left.
void TestSerialPort::pacedOutputEndsWithTheDevice() {
    SimPort f;
    f.open();
    const int threads = threadCount();
    f.sim.vanishIn(100);
    QElapsedTimer wall;
    wall.start();
    try {
        f.port.outputPaced(Sequence, PeriodMs, 250, [&](int) {
            f.port.input();
            return true;
        });
        QFAIL("the loss was not reported");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::DeviceIO);
        QVERIFY2(e.message().startsWith(QStringLiteral("Connection lost on port COM%1 (%2): ")
                                            .arg(Com)
                                            .arg(f.sim.devicePath())),
                 qPrintable(e.message()));
    }
    // 250 sequences would take 5 s.
    QVERIFY2(wall.elapsed() < 2500, qPrintable(QString::number(wall.elapsed())));
    QVERIFY(!f.port.portOpen());
    QCOMPARE(threadCount(), threads);
}

// An error out of the watcher stops the sending before it leaves the call;
// the port stays open for whoever handles it.
void TestSerialPort::pacedOutputEndsWithAnError() {
    SimPort f;
    f.open();
    const int threads = threadCount();
    int thrownAt = 0;
    QVERIFY_THROWS_EXCEPTION(RuntimeError, f.port.outputPaced(Sequence, PeriodMs, 100, [&](int n) {
        if (n >= 2) {
            thrownAt = n;
            throw RuntimeError(ErrorKind::OutOfRange, QStringLiteral("in the watcher"));
        }
        return true;
    }));
    QCOMPARE(threadCount(), threads);
    const int heard = sequencesHeard(f.sim);
    QVERIFY2(heard >= thrownAt && heard <= thrownAt + 1,
             qPrintable(QStringLiteral("%1 %2").arg(heard).arg(thrownAt)));
    f.port.output("after");
    QVERIFY(f.sim.waitForReceived(heard * Sequence.size() + 5, 2000));
    QCOMPARE(sequencesHeard(f.sim), heard);
}

// With nothing to send the call returns at once: no send, no watch, no thread.
void TestSerialPort::pacedOutputWithNothingToSend_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("times");
    QTest::newRow("no sequences") << Sequence << 0;
    QTest::newRow("an empty sequence") << QByteArray() << 5;
}

void TestSerialPort::pacedOutputWithNothingToSend() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, times);
    SimPort f;
    f.open();
    const int threads = threadCount();
    int watched = 0;
    QElapsedTimer wall;
    wall.start();
    const int sent = returnsWithin(5000, [&] {
        return f.port.outputPaced(bytes, PeriodMs, times, [&](int) {
            ++watched;
            return true;
        });
    });
    QCOMPARE(sent, 0);
    QCOMPARE(watched, 0);
    QVERIFY2(wall.elapsed() < 1000, qPrintable(QString::number(wall.elapsed())));
    QCOMPARE(threadCount(), threads);
    f.port.setPortOpen(false);
    QCOMPARE(f.sim.receivedBytes(), QByteArray());
}

// A system that gives no thread: the paced output, the close and the settings
// change fail as the port's other failures do, naming the port, and leave no
// descriptor behind; a close still closes.
void TestSerialPort::noThreadToBeHad_data() {
    QTest::addColumn<QString>("call");
    QTest::newRow("paced output") << "paced";
    QTest::newRow("closing") << "close";
    QTest::newRow("changing the settings") << "settings";
}

void TestSerialPort::noThreadToBeHad() {
    QFETCH(QString, call);
    SimPort f;
    const int closed = descriptorCount();
    f.open();
    const int open = descriptorCount();
    setThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category());
    });
    const auto restore = qScopeGuard([] { setThreadStarter({}); });

    try {
        if (call == "paced")
            f.port.outputPaced(Sequence, PeriodMs, 5, [](int) { return true; });
        else if (call == "close")
            f.port.setPortOpen(false);
        else
            f.port.setSettings("38400,N,8,1");
        QFAIL("no error");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::DeviceIO);
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Port COM%1 (%2): ").arg(Com).arg(f.sim.devicePath())),
                 qPrintable(e.message()));
    }
    const bool closing = call == "close";
    QCOMPARE(f.port.portOpen(), !closing);
    QCOMPARE(descriptorCount(), closing ? closed : open);
    if (call == "settings")
        QCOMPARE(f.sim.programBaudRate(), 9600);
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
