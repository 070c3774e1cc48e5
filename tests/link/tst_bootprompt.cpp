// The bootloader prompt wait on a fake port and the virtual clock.
#include "BootPrompt.h"
#include "FakePort.h"
#include "RuntimeError.h"
#include "VirtualClock.h"

#include <QTest>
#include <QTimer>
#include <cmath>

using namespace platform;

namespace {
using Arrivals = QList<std::pair<double, QByteArray>>;
}

// Checks WaitBootPrompt against scripted arrivals on a FakePort timed by m_clock, so each elapsed
// time is exact virtual time.
class TestBootPrompt : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void waitBootPrompt_data();
    void waitBootPrompt();
    void windowEventsRunWhileWaiting();
    void portGone_data();
    void portGone();

private:
    VirtualClock m_clock;
};

// Each test starts at 1000.0, with the clock installed before any FakePort exists; cleanup
// uninstalls it again.
void TestBootPrompt::init() {
    m_clock.set(1000.0);
    setClock(&m_clock);
}

void TestBootPrompt::cleanup() {
    setClock(nullptr);
}

void TestBootPrompt::waitBootPrompt_data() {
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<Arrivals>("arrivals"); // seconds after the call
    QTest::addColumn<QString>("result");
    QTest::addColumn<double>("end"); // seconds after the call the wait ends

    // With InputLen 0 each read takes everything that has arrived, so the text comes back whole
    // through the read that completes the prompt, at 0.2 s.
    QTest::newRow("banner and menu returned whole")
        << 0 << Arrivals{{0.1, "NEW Bootloader\r\n"}, {0.2, "1 Erase\r\n2 Program\r\nChoice? "}}
        << "NEW Bootloader\r\n1 Erase\r\n2 Program\r\nChoice? " << 0.2;
    QTest::newRow("prompt split across two reads")
        << 0 << Arrivals{{0.1, "Ready "}, {0.3, ": and more"}} << "Ready : and more" << 0.3;
    QTest::newRow("prompt already waiting at the call")
        << 0 << Arrivals{{0.0, "boot? "}} << "boot? " << 0.0;
    // One character per read stops just after the prompt's blank and leaves "cd" unread; no
    // virtual time passes between those reads.
    QTest::newRow("one character per read stops at the prompt")
        << 1 << Arrivals{{0.1, "ab? cd"}} << "ab? " << 0.1;
    QTest::newRow("nothing arrives") << 0 << Arrivals{} << "" << 3.0;
    // Eighty "x:?" chunks, arriving until 4.0 s, never put a blank after ':' or '?'; steady input
    // does not stretch the 3.0 s limit, and the collected text is dropped.
    Arrivals chatter;
    for (int i = 1; i <= 80; ++i)
        chatter.append({0.05 * i, "x:?"});
    QTest::newRow("chatter without a prompt for 3.0 s") << 0 << chatter << "" << 3.0;
    QTest::newRow("prompt in the last pass before the limit")
        << 0 << Arrivals{{0.5, "menu"}, {2.995, "? "}} << "menu? " << 2.995;
    // Data arriving exactly at the 3.0 s limit are not taken.
    QTest::newRow("prompt waiting only once the limit has passed")
        << 0 << Arrivals{{3.0, "? "}} << "" << 3.0;
}

void TestBootPrompt::waitBootPrompt() {
    QFETCH(int, inputLen);
    QFETCH(Arrivals, arrivals);
    QFETCH(QString, result);
    QFETCH(double, end);
    FakePort port(m_clock);
    port.setInputLen(inputLen);
    for (const auto& [delay, bytes] : arrivals)
        port.arrive(bytes, delay);
    const double start = m_clock.now();
    QCOMPARE(WaitBootPrompt(port), result);
    const double elapsed = m_clock.now() - start;
    // Up to 2 ms late is allowed; the 1e-9 absorbs rounding in the clock.
    QVERIFY2(elapsed >= end - 1e-9 && elapsed <= end + 0.002, qPrintable(QString::number(elapsed)));
}

// Each tick of a zero-interval timer is one event-loop turn; more than one during the 0.5 s wait
// shows that WaitBootPrompt processes window events, unlike ReceiveReply.
void TestBootPrompt::windowEventsRunWhileWaiting() {
    FakePort port(m_clock);
    port.arrive("? ", 0.5);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    QCOMPARE(WaitBootPrompt(port), QString("? "));
    QVERIFY2(ticks > 1, "window events did not run during the wait");
}

void TestBootPrompt::portGone_data() {
    QTest::addColumn<double>("vanishAfter"); // seconds after the call; < 0: closed before it
    QTest::addColumn<int>("kind");
    QTest::newRow("closed port") << -1.0 << int(ErrorKind::PortNotOpen);
    QTest::newRow("device lost while waiting") << 0.7 << int(ErrorKind::DeviceIO);
}

// A port that is gone ends the wait with the port's own error, when it goes.
void TestBootPrompt::portGone() {
    QFETCH(double, vanishAfter);
    QFETCH(int, kind);
    FakePort port(m_clock);
    port.arrive("NEW Bootloader");
    port.arrive("? ", 2.0);
    if (vanishAfter < 0)
        port.setPortOpen(false);
    else
        port.vanish(vanishAfter);
    const double start = m_clock.now();
    try {
        WaitBootPrompt(port);
        QFAIL("the wait did not fail");
    } catch (const RuntimeError& e) {
        QCOMPARE(int(e.kind()), kind);
    }
    // The wait must end exactly when the port goes, at once or 0.7 s in, before the prompt due at
    // 2.0 s.
    QVERIFY(std::abs(m_clock.now() - start - std::max(vanishAfter, 0.0)) < 1e-9);
}

QTEST_MAIN(TestBootPrompt)
#include "tst_bootprompt.moc"
