// The bootloader check on the real clock against the simulated controller:
// the break-in's cadence as the controller sees it, and one whole check.
// Timing-sensitive: CTest runs this alone (RUN_SERIAL).
#include "BootCheck.h"
#include "CheckOnSim.h"
#include "ModuleValues.h"
#include "SerialCommPort.h"

#include <QElapsedTimer>
#include <QTest>
#include <numeric>

using namespace programming;
using Running = BootloaderSim::Running;

namespace {

// Records the break-in display; shows nothing.
struct RecordingDisplay : BootDisplay {
    QList<int> counts;
    void setBreakInVisible(bool) override {}
    void setBreakInCaption(const QString&) override {}
    void setBreakInCount(int counter) override { counts.append(counter); }
    void paintBreakIn() override {}
    void yield() override {}
};

} // namespace

class TestBootCheckRealTime : public QObject {
    Q_OBJECT
private slots:
    void breakInCadence();
    void wholeCheck();
};

// The controller is powered on during the break-in and caught at cycle 150.
void TestBootCheckRealTime::breakInCadence() {
    constexpr int CaughtAt = 150;
    CheckOnSim c;
    c.boot.setRunning(Running::Application);
    c.boot.powerOnAtBreakIn(CaughtAt);
    platform::SerialCommPort port;
    port.setCommPort(1);
    port.setSettings(lines::Slow);
    port.setPortOpen(true);
    RecordingDisplay display;
    BootCheck check(port, display);

    const QByteArray received = check.sendBreakIn();

    QVERIFY(received.contains("NEW Bootloader"));
    QCOMPARE(display.counts.size(), CaughtAt);
    QCOMPARE(display.counts.last(), 500 - CaughtAt + 1);
    QCOMPARE(c.boot.breakInsHeard(), CaughtAt);

    QList<double> starts; // when each sequence's first byte reached the controller
    const QList<ControllerSim::Received> t = c.boot.sim().transcript();
    QCOMPARE(t.size(), CaughtAt * BreakInSequence.size());
    for (qsizetype i = 0; i < t.size(); i += BreakInSequence.size())
        starts.append(t[i].time);
    QList<double> gaps;
    for (qsizetype i = 1; i < starts.size(); ++i)
        gaps.append((starts[i] - starts[i - 1]) * 1000.0);
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size();
    const double longest = *std::max_element(gaps.begin(), gaps.end());
    qInfo("break-in: mean interval %.3f ms, longest %.3f ms over %lld intervals", mean, longest,
          qlonglong(gaps.size()));
    QVERIFY2(std::abs(mean - 20.0) <= 1.0, qPrintable(QString::number(mean)));
    QVERIFY2(longest <= 30.0, qPrintable(QString::number(longest)));
}

// A bootloader at 9600 baud whose menu moves it to 38400: the pauses of one
// second, two and three really pass.
void TestBootCheckRealTime::wholeCheck() {
    CheckOnSim c;
    QElapsedTimer timer;
    timer.start();

    c.run();

    const qint64 ms = timer.elapsed();
    QVERIFY2(ms >= 6000 && ms < 9000, qPrintable(QString::number(ms)));
    QCOMPARE(c.boot.dialogue(), QString("CR@9600 c@9600 2@9600 CR@38400"));
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(mv().BootSettings, lines::Fast);
    QCOMPARE(mv().EepromByBoot, true);
    QCOMPARE(c.label("SSBootType").text(), QString("NEW Bootloader V1."));
    QCOMPARE(c.label("SSComPort").text(), lines::Fast);
    QVERIFY(c.env.dialogs.shown().isEmpty());
}

QTEST_MAIN(TestBootCheckRealTime)
#include "tst_bootcheck_realtime.moc"
