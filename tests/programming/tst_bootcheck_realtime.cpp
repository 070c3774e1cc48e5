// One whole bootloader check on the real clock against the simulated
// controller (the break-in's cadence is bench_breakin's).
// Timing-sensitive: CTest runs this alone (RUN_SERIAL).
#include "BootCheck.h"
#include "CheckOnSim.h"
#include "ModuleValues.h"

#include <QElapsedTimer>
#include <QTest>

using namespace programming;

class TestBootCheckRealTime : public QObject {
    Q_OBJECT
private slots:
    void wholeCheck();
};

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
