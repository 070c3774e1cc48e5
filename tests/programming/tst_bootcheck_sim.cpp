// The bootloader check through the real serial layer against the simulated
// controller. Long pauses shrink (ShortPauseClock); waits on the line are real.
#include "CheckOnSim.h"
#include "Dialogs.h"
#include "JobSteps.h"
#include "ModuleValues.h"
#include "ProgrammingLimits.h"
#include "ShortPauseClock.h"
#include "TalkingLine.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace programming;
using Running = BootloaderSim::Running;
using Framing = ControllerSim::Framing;

namespace {

const QString LockedText = QStringLiteral("000000");
// Test values standing for the product codes of an installation.
const QString TestUnlockCode = QStringLiteral("314159");
const QString Test506Code = QStringLiteral("271828");

QString requestList(const QList<ControllerSim::Request>& requests) {
    QStringList words;
    for (const ControllerSim::Request& r : requests)
        words << QStringLiteral("%1%2%3")
                     .arg(r.kind)
                     .arg(r.window, 3, 10, QChar('0'))
                     .arg(r.data.isEmpty() ? QString() : ":" + QString::fromLatin1(r.data));
    return words.join(' ');
}

// The read request of a window as the program frames it with these values.
QByteArray readFrame(std::int16_t window, int address, bool halvorn) {
    const ModuleValues saved = mv();
    mv().DeviceAddress = static_cast<std::int16_t>(address);
    mv().HalvornMode = halvorn;
    const QByteArray frame = BuildReadFrame(window);
    mv() = saved;
    return frame;
}

// Every CPU busy for the object's lifetime: the simulator's thread and the
// program's then wake late, as on a loaded build machine.
class BusyCpus {
public:
    BusyCpus() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCpus() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyCpus(const BusyCpus&) = delete;
    BusyCpus& operator=(const BusyCpus&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The detection without its window; the count-down's last value is kept.
class NoDisplay : public BootDisplay {
public:
    int count = 0;
    void setBreakInVisible(bool) override {}
    void setBreakInCaption(const QString&) override {}
    void setBreakInCount(int counter) override { count = counter; }
    void paintBreakIn() override {}
    void yield() override {}
};

// The break-in alone, on port COM1 open at 9600 baud.
struct BreakInOnSim {
    platform::SerialCommPort port;
    NoDisplay display;
    BootCheck check{port, display};

    BreakInOnSim() {
        port.setCommPort(1);
        port.setSettings(lines::Slow);
        port.setPortOpen(true);
    }
    // What came until the banner or the end of the cycles.
    QByteArray run() {
        const QByteArray received = check.sendBreakIn();
        port.setPortOpen(false); // every sequence sent is on the line now
        return received;
    }
};

} // namespace

class TestBootCheckSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dialogue_data();
    void dialogue();
    void fastModel_data();
    void fastModel();
    void deviceAddress_data();
    void deviceAddress();
    void nextJobAfterAddressNotTaken();
    void guardCodes_data();
    void guardCodes();
    void framingResetBeforeWindow999();
    void portUnavailable_data();
    void portUnavailable();
    void controllerVanishes();
    void speedMenuWithALateSimulator();
    void breakInStopsAtTheBanner();
    void breakInOnATalkingLine();
    void deviceJob_data();
    void deviceJob();

private:
    ShortPauseClock m_clock;
    std::optional<CheckOnSim> m_check;
};

void TestBootCheckSim::init() {
    m_clock = ShortPauseClock();
    platform::setClock(&m_clock);
    m_check.emplace();
}

void TestBootCheckSim::cleanup() {
    QVERIFY2(m_check->env.dialogs.scriptDone(), "a scripted message box was not shown");
    m_check.reset();
    platform::setClock(nullptr);
}

void TestBootCheckSim::dialogue_data() {
    QTest::addColumn<QByteArray>("menu");
    QTest::addColumn<QByteArray>("speedMenu");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("eeprom");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QList<int>>("pauses");

    const QByteArray speeds = BootloaderSim::DefaultSpeedMenu;
    const QByteArray slowOnly = "\r\n1) 9600 baud\r\n? ";
    const QString fast = lines::Fast;
    const QString slow = lines::Slow;
    const QList<int> moved{1000, 2000, 3000};
    const QList<int> stayed{1000, 3000};

    QTest::newRow("menu with y: y, then 2 moves the bootloader to 38400")
        << QByteArray("\r\nNEW Bootloader V1.07\r\ny) Baud rate\r\n? ") << speeds
        << "CR@9600 y@9600 2@9600 CR@38400" << fast << false << "NEW Bootloader V1." << moved;
    QTest::newRow("menu with y and c): y goes first")
        << QByteArray("\r\nNEW Bootloader V1.07\r\nc) Change speed\r\ny) Baud rate\r\n? ") << speeds
        << "CR@9600 y@9600 2@9600 CR@38400" << fast << false << "NEW Bootloader V1." << moved;
    QTest::newRow("menu with c) and x.: c, and EEPROM commands offered")
        << BootloaderSim::DefaultMenu << speeds << "CR@9600 c@9600 2@9600 CR@38400" << fast << true
        << "NEW Bootloader V1." << moved;
    QTest::newRow("speed menu without 2: 1, and 9600 stays")
        << BootloaderSim::DefaultMenu << slowOnly << "CR@9600 c@9600 1@9600 CR@9600" << slow << true
        << "NEW Bootloader V1." << stayed;
    QTest::newRow("menu without speed marks: no menu walk")
        << QByteArray("\r\nNEW Bootloader V1.07\r\nE) Erase FLASH\r\n? ") << speeds
        << "CR@9600 CR@9600" << slow << false << "NEW Bootloader V1." << stayed;
    QTest::newRow("KALDEN banner: its 17 characters and 4 more")
        << QByteArray("\r\nKALDEN Bootloader 2.31\r\n? ") << speeds << "CR@9600 CR@9600" << slow
        << false << "KALDEN Bootloader 2.3" << stayed;
    QTest::newRow("a K after the NEW banner: the caption starts there")
        << QByteArray("\r\nNEW Bootloader V1.07 Kit B\r\n? ") << speeds << "CR@9600 CR@9600" << slow
        << false << "Kit B\r\n? " << stayed;
}

void TestBootCheckSim::dialogue() {
    QFETCH(QByteArray, menu);
    QFETCH(QByteArray, speedMenu);
    QFETCH(QString, dialogue);
    QFETCH(QString, settings);
    QFETCH(bool, eeprom);
    QFETCH(QString, caption);
    QFETCH(QList<int>, pauses);
    CheckOnSim& c = *m_check;
    c.boot.setMenu(menu);
    c.boot.setSpeedMenu(speedMenu);
    mv().EepromByBoot = !eeprom; // every check starts afresh

    c.run();

    QCOMPARE(c.boot.dialogue(), dialogue);
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(mv().BootSettings, settings);
    QCOMPARE(mv().EepromByBoot, eeprom);
    QCOMPARE(c.label("SSBootType").text(), caption);
    QCOMPARE(c.label("SSComPort").text(), settings);
    QVERIFY(!c.label("SSComPort").font().bold());
    QCOMPARE(m_clock.pausesOf(1000), pauses);
    QCOMPARE(c.unheard(), QByteArray());
}

void TestBootCheckSim::fastModel_data() {
    QTest::addColumn<int>("controllerBaud");
    QTest::addColumn<QString>("requests");
    QTest::addColumn<QByteArray>("unheard");
    QTest::addColumn<QString>("dialogue");
    QTest::addColumn<QString>("settings");

    QTest::newRow("window 0 answers at 38400: every window read there")
        << 38400 << "R000 R503 R999 W999:" + TestUnlockCode << QByteArray("\r")
        << "CR@38400 CR@38400" << lines::Fast;
    QTest::newRow("no answer at 38400: the windows are read at 9600")
        << 9600 << "R503 R999 W999:" + TestUnlockCode
        << readFrame(0, 0, false) + readFrame(0, 0, false) + readFrame(0, 0, true) +
               readFrame(0, 0, true)
        << "CR@9600 c@9600 2@9600 CR@38400" << lines::Fast;
}

// A bootloader only at 38400 baud, and the "415 / 627" presence read.
void TestBootCheckSim::fastModel() {
    QFETCH(int, controllerBaud);
    QFETCH(QString, requests);
    QFETCH(QByteArray, unheard);
    QFETCH(QString, dialogue);
    QFETCH(QString, settings);
    CheckOnSim& c = *m_check;
    c.boot.sim().setBaudRate(controllerBaud);
    c.boot.sim().setWindow(0, "1");
    c.boot.sim().setWindow(999, LockedText.toLatin1());
    platform::saveSetting("Codes", "UnlockCode", TestUnlockCode);
    mv().DeviceModel = QStringLiteral("415 / 627");

    c.run();

    QCOMPARE(requestList(c.boot.sim().requests()), requests);
    QCOMPARE(c.unheard(), unheard);
    QCOMPARE(c.boot.dialogue(), dialogue);
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(mv().BootSettings, settings);
}

void TestBootCheckSim::deviceAddress_data() {
    QTest::addColumn<QByteArray>("window503");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("cause"); // beneath the failure box; null: no failure

    QTest::newRow("decimal") << QByteArray("12") << 12 << QString();
    QTest::newRow("hexadecimal after &H") << QByteArray("&H0C") << 12 << QString();
    QTest::newRow("a half rounds to even") << QByteArray("12.5") << 12 << QString();
    QTest::newRow("not a number: failure, address 0")
        << QByteArray("abc") << 0
        << "Controller window 503 (the address) holds \"abc\": Type mismatch: \"abc\" is not a "
           "number";
    QTest::newRow("beyond 16 bits: failure, address 0")
        << QByteArray("99999") << 0
        << "Controller window 503 (the address) holds \"99999\": Overflow: 99999 does not fit "
           "in 16 bits";
    QTest::newRow("127: the highest address a frame carries")
        << QByteArray("127") << 127 << QString();
    // A blank EEPROM may read so: the controller is addressed as 0, as when
    // window 503 does not answer, and its bootloader is still reached.
    QTest::newRow("128: not taken, address 0") << QByteArray("128") << 0 << QString();
    QTest::newRow("255: not taken, address 0") << QByteArray("255") << 0 << QString();
    QTest::newRow("&HFF: not taken, address 0") << QByteArray("&HFF") << 0 << QString();
    QTest::newRow("-1: not taken, address 0") << QByteArray("-1") << 0 << QString();
    QTest::newRow("-32768: not taken, address 0") << QByteArray("-32768") << 0 << QString();
    QTest::newRow("127.5 rounds to 128: not taken, address 0")
        << QByteArray("127.5") << 0 << QString();
}

void TestBootCheckSim::deviceAddress() {
    QFETCH(QByteArray, window503);
    QFETCH(int, address);
    QFETCH(QString, cause);
    const bool fails = !cause.isNull();
    CheckOnSim& c = *m_check;
    c.boot.sim().setWindow(503, window503);
    c.boot.sim().setFraming(Framing::Both);
    mv().DeviceAddress = 99; // from an earlier job: the check reads 503 at address 0
    if (fails)
        c.env.dialogs.expectMsg(QStringLiteral("Port COM1 already open"));

    c.run();

    QCOMPARE(mv().DeviceAddress, address);
    QCOMPARE(c.boot.sim().requests().first().window, 503);
    if (fails) {
        QCOMPARE(c.env.dialogs.shown().first().style, platform::MsgStyle::Critical);
        QCOMPARE(c.env.dialogs.shown().first().title, QString());
        QCOMPARE(c.env.dialogs.shown().first().informative, cause);
        QCOMPARE(mv().BootType, QString());
        QCOMPARE(c.boot.dialogue(), QString());
        QVERIFY(c.label("SSComPort").text().isEmpty());
        QVERIFY(comPortFree()); // left open by the failure, closed by the unload
    } else {
        // The next request carries the new address (the simulator at 0 ignores it).
        QVERIFY(c.boot.sim().receivedBytes().contains(readFrame(999, address, false)));
        QCOMPARE(mv().BootType, NewBoot);
    }
}

// A controller's address that no frame can carry is not taken: the check
// goes on to the bootloader at address 0, with nothing shown, and the next
// job, with a good controller on the line, reaches it from its very first
// request (a "415 / 627" reads window 0 before the address).
void TestBootCheckSim::nextJobAfterAddressNotTaken() {
    CheckOnSim& c = *m_check;
    ControllerSim& sim = c.boot.sim();
    sim.setWindow(503, "255");
    mv().DeviceAddress = 12; // from an earlier job
    c.run();
    QCOMPARE(c.env.dialogs.shown().size(), 0);
    QCOMPARE(requestList(sim.requests()), QString("R503 R999"));
    QCOMPARE(mv().DeviceAddress, 0);
    QCOMPARE(mv().BootType, NewBoot);

    sim.clearRequests();
    sim.setBaudRate(38400);
    sim.setWindow(0, "1");
    sim.setWindow(503, "0");
    mv().DeviceModel = QStringLiteral("415 / 627");
    c.run();

    QCOMPARE(c.env.dialogs.shown().size(), 0);
    QCOMPARE(requestList(sim.requests()), QString("R000 R503 R999"));
    QCOMPARE(mv().DeviceAddress, 0);
    QCOMPARE(mv().BootType, NewBoot);
}

void TestBootCheckSim::guardCodes_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QByteArray>("window999");
    QTest::addColumn<bool>("codesConfigured");
    QTest::addColumn<QString>("requests");
    QTest::addColumn<QStringList>("warned"); // the settings each warning names

    const QString unlock = "W999:" + TestUnlockCode;
    QTest::newRow("locked: the unlock code goes to 999")
        << "3030" << QByteArray("000000") << true << "R503 R999 " + unlock << QStringList{};
    QTest::newRow("locked, blanks around the text")
        << "3030" << QByteArray(" 000000 ") << true << "R503 R999 " + unlock << QStringList{};
    QTest::newRow("another text in 999: nothing written")
        << "3030" << QByteArray("000001") << true << "R503 R999" << QStringList{};
    QTest::newRow("seven zeros: nothing written")
        << "3030" << QByteArray("0000000") << true << "R503 R999" << QStringList{};
    QTest::newRow("999 not there: nothing written")
        << "3030" << QByteArray() << true << "R503 R999" << QStringList{};
    QTest::newRow("codes not configured: nothing written, a warning each, the check goes on")
        << "6472" << QByteArray("000000") << false << "R503 R999"
        << QStringList{"Window506Code", "UnlockCode"};
    QTest::newRow("MERIDALLO: the 506 code before 999")
        << "6472" << QByteArray("000001") << true << "R503 W506:" + Test506Code + " R999"
        << QStringList{};
}

void TestBootCheckSim::guardCodes() {
    QFETCH(QString, customer);
    QFETCH(QByteArray, window999);
    QFETCH(bool, codesConfigured);
    QFETCH(QString, requests);
    QFETCH(QStringList, warned);
    CheckOnSim& c = *m_check;
    if (!window999.isEmpty())
        c.boot.sim().setWindow(999, window999);
    if (codesConfigured) {
        platform::saveSetting("Codes", "UnlockCode", TestUnlockCode);
        platform::saveSetting("Codes", "Window506Code", Test506Code);
    }
    mv().CurrentCustomer = customer;
    c.env.dialogs.acceptAllMessages();

    c.run();

    QCOMPARE(requestList(c.boot.sim().requests()), requests);
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(c.env.dialogs.shown().size(), warned.size());
    for (qsizetype i = 0; i < warned.size(); ++i) {
        const ScriptedDialogs::Shown& box = c.env.dialogs.shown()[i];
        QCOMPARE(box.style, platform::MsgStyle::Exclamation);
        QVERIFY2(box.text.contains(QStringLiteral("\"%1\" in section \"Codes\"").arg(warned[i])),
                 qPrintable(box.text));
    }
}

void TestBootCheckSim::framingResetBeforeWindow999() {
    CheckOnSim& c = *m_check;
    c.boot.sim().setFraming(Framing::Both);
    c.boot.sim().setWindow(999, "000001");
    mv().HalvornMode = true; // left by an earlier job

    c.run();

    const QList<ControllerSim::Request> r = c.boot.sim().requests();
    QCOMPARE(requestList(r), QString("R503 R999"));
    QCOMPARE(r[0].framing, Framing::Halvorn);
    QCOMPARE(r[1].framing, Framing::Standard);
    QCOMPARE(mv().HalvornMode, false);
}

void TestBootCheckSim::portUnavailable_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("held");

    QTest::newRow("held by another program") << 1 << true;
    QTest::newRow("device missing") << 2 << false;
}

void TestBootCheckSim::portUnavailable() {
    QFETCH(int, port);
    QFETCH(bool, held);
    CheckOnSim& c = *m_check;
    platform::saveSetting("Settings", "Port", QString::number(port));
    platform::saveSetting("Ports", "COM2", c.env.programFolder() + "/missing");
    QProcess holder;
    if (held) {
        holder.start(QStringLiteral(HOLD_PORT_PROGRAM), {c.boot.sim().devicePath()});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAll(), QByteArray("held\n"));
    }
    // An earlier job's results must not survive.
    mv().BootType = NewBoot;
    mv().EepromByBoot = true;
    mv().DeviceAddress = 7;
    c.env.dialogs.expectMsg(QStringLiteral("Port COM%1 already open").arg(port));

    c.run();

    QCOMPARE(c.env.dialogs.shown().first().style, platform::MsgStyle::Critical);
    // Beneath the box: the device, and what keeps the check from it.
    QCOMPARE(
        c.env.dialogs.shown().first().informative,
        QStringLiteral("Port COM%1 (%2) not available: %3")
            .arg(port)
            .arg(held ? c.boot.sim().devicePath() : c.env.programFolder() + "/missing",
                 held ? "the device is in use by another program" : "the device does not exist"));
    QCOMPARE(mv().BootType, QString());
    QCOMPARE(mv().EepromByBoot, false);
    QCOMPARE(mv().DeviceAddress, 7);
    QCOMPARE(c.boot.sim().receivedBytes(), QByteArray());
    if (held) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
    }
}

void TestBootCheckSim::controllerVanishes() {
    CheckOnSim& c = *m_check;
    c.boot.setRunning(Running::Application);
    c.boot.sim().vanishAfterNextRequest(); // the first window read, 503
    // The check's own failure box, and no other, with the loss beneath.
    c.env.dialogs.expectMsg(QStringLiteral("Port COM1 already open"));
    QElapsedTimer timer;
    timer.start();

    c.run();

    QVERIFY2(timer.elapsed() < 3000, "the check waited on a line that was gone");
    QCOMPARE(c.env.dialogs.shown().size(), 1);
    const QString cause = c.env.dialogs.shown().first().informative;
    QVERIFY2(
        cause.startsWith(
            QStringLiteral("Connection lost on port COM1 (%1)").arg(c.boot.sim().devicePath())),
        qPrintable(cause));
    QCOMPARE(mv().BootType, QString());
    QVERIFY(c.label("SSComPort").text().isEmpty());
}

// The "2" of the speed menu goes out just before the port is reopened at
// 38400: it must reach the controller at 9600 however late the other end
// reads, so the port lets its output drain before it closes.
void TestBootCheckSim::speedMenuWithALateSimulator() {
    CheckOnSim& c = *m_check;
    c.boot.setRunning(Running::Bootloader);
    c.boot.sim().setReaderDelay(3);
    const BusyCpus busy;
    for (int run = 1; run <= 200; ++run) {
        c.boot.sim().setBaudRate(9600);
        c.boot.clearDialogue();
        platform::SerialCommPort port;
        NoDisplay display;
        BootCheck check(port, display);
        check.begin();
        const QString kind = check.PowerOnDetect();
        const QString dialogue = c.boot.dialogue();
        QVERIFY2(kind == NewBoot && dialogue == "CR@9600 c@9600 2@9600 CR@38400",
                 qPrintable(QStringLiteral("run %1: %2").arg(run).arg(dialogue)));
        QCOMPARE(mv().BootSettings, lines::Fast);
    }
}

// The break-in through the real serial layer: the bootloader caught by the
// 30th sequence ends it, and the count-down stops where the sends stopped.
void TestBootCheckSim::breakInStopsAtTheBanner() {
    constexpr int CaughtAt = 30;
    CheckOnSim& c = *m_check;
    c.boot.setRunning(Running::Application);
    c.boot.powerOnAtBreakIn(CaughtAt);
    BreakInOnSim breakIn;

    const QByteArray received = breakIn.run();

    QVERIFY(received.contains("NEW Bootloader"));
    // The sends the check had seen when it found the banner; at most the one
    // on its way then may follow, and the cycles were far from spent.
    const int seen = programminglimits::BreakInCycles - breakIn.display.count + 1;
    const int heard = c.boot.breakInsHeard();
    QVERIFY2(seen >= CaughtAt && heard >= seen && heard <= seen + 1 &&
                 heard < programminglimits::BreakInCycles,
             qPrintable(QStringLiteral("seen %1, heard %2").arg(seen).arg(heard)));
    QCOMPARE(c.boot.sim().receivedBytes(), BreakInSequence.repeated(heard));
}

// A line that keeps talking during the break-in: the talk wakes the check
// all along, yet every sequence goes out on its schedule, and the break-in
// ends once they are spent.
void TestBootCheckSim::breakInOnATalkingLine() {
    using namespace programminglimits;
    CheckOnSim& c = *m_check;
    c.boot.setRunning(Running::Nothing);
    BreakInOnSim breakIn;
    constexpr int BreakInMs = BreakInCycles * BreakInPeriodMs;
    keepTalking(c.boot.sim(), 2 * BreakInMs / 1000);
    QElapsedTimer wall;
    wall.start();

    const QByteArray received = breakIn.run();

    QCOMPARE(breakIn.display.count, 1);
    QCOMPARE(c.boot.breakInsHeard(), BreakInCycles);
    QVERIFY(received.size() > BreakInSilentChars);
    QVERIFY2(wall.elapsed() < BreakInMs + 2000, qPrintable(QString::number(wall.elapsed())));
}

void TestBootCheckSim::deviceJob_data() {
    QTest::addColumn<bool>("portThere");
    QTest::addColumn<QByteArray>("window503");
    QTest::addColumn<bool>("programming");

    QTest::newRow("a bootloader answered: the programming window opens")
        << true << QByteArray("0") << true;
    QTest::newRow("address 255, no frame carries it: the programming window opens")
        << true << QByteArray("255") << true;
    QTest::newRow("no port: back to the main window") << false << QByteArray("0") << false;
}

// The check as the device job runs it: its window over the main window,
// gone when the job goes on, and the port free again.
void TestBootCheckSim::deviceJob() {
    QFETCH(bool, portThere);
    QFETCH(QByteArray, window503);
    QFETCH(bool, programming);
    CheckOnSim& c = *m_check;
    c.boot.sim().setWindow(503, window503);
    if (!portThere) {
        platform::saveSetting("Ports", "COM1", c.env.programFolder() + "/missing");
        c.env.dialogs.expectMsg(QStringLiteral("Port COM1 already open"));
    }
    platform::saveSetting("Settings", "Customer", "3030");
    QWidget mainForm;
    mainForm.show();
    bool checkWindowShown = false;
    bool programmingShown = false;
    bool portFree = false;
    JobSteps windows;
    windows.customers = [](QWidget&) { mv().BackupState = 1; };
    windows.check = [&](QWidget& main) {
        QTimer::singleShot(0, [&] {
            const auto* form = main.findChild<BootTypeForm*>();
            checkWindowShown = form && form->isVisible();
        });
        checkBootloader(main);
        QVERIFY(!main.findChild<BootTypeForm*>());
    };
    windows.program = [&](QWidget&) {
        programmingShown = true;
        portFree = comPortFree();
    };
    mv().CurrentCustomer = "1349";

    shell::DeviceJob(mainForm, windows).run();

    QVERIFY(checkWindowShown);
    QCOMPARE(programmingShown, programming);
    QCOMPARE(portFree, programming);
    QCOMPARE(mv().DeviceAddress, 0);
    QCOMPARE(mv().CurrentCustomer, QString("3030")); // the job ends with the stored customer
}

QTEST_MAIN(TestBootCheckSim)
#include "tst_bootcheck_sim.moc"
