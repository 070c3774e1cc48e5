// The simulated bootloader, seen from the program's side of the line.
#include "BootloaderSim.h"
#include "CollectAnswer.h"
#include "ModuleValues.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QTest>

using Running = BootloaderSim::Running;

namespace {

const QByteArray BreakIn = QByteArrayLiteral("\x99\xB5\x12\x5C");

struct Line {
    TestEnvironment env;
    BootloaderSim boot;
    platform::SerialCommPort port;

    Line() {
        platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
        port.setCommPort(1);
        port.setPortOpen(true);
    }
    QByteArray collect(qsizetype expected) { return collectAnswer(port, expected); }
};

} // namespace

class TestBootloaderSim : public QObject {
    Q_OBJECT
private slots:
    void whatAnswers_data();
    void whatAnswers();
    void breakInCatchesTheBootloader();
    void speedMenuMovesTheLine();
};

void TestBootloaderSim::whatAnswers_data() {
    QTest::addColumn<Running>("running");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("dialogue");

    QTest::newRow("powered off") << Running::Nothing << false << false;
    QTest::newRow("application") << Running::Application << true << false;
    QTest::newRow("bootloader") << Running::Bootloader << false << true;
    QTest::newRow("both") << Running::Both << true << true;
}

// A Halvorn request ends in CR too: only the CR outside it is the dialogue's.
void TestBootloaderSim::whatAnswers() {
    QFETCH(Running, running);
    QFETCH(bool, windows);
    QFETCH(bool, dialogue);
    Line l;
    l.boot.setRunning(running);
    l.boot.sim().setFraming(ControllerSim::Framing::Both);
    l.boot.sim().setWindow(503, "7");
    mv().HalvornMode = true;

    l.port.output(BuildReadFrame(503));
    const QByteArray reply = l.collect(windows ? 11 : 0); // TAB 80 80 5030 7 checksum CR
    QCOMPARE(reply.contains("5030"
                            "7"),
             windows);
    l.port.output("\r");
    const QByteArray menu = dialogue ? BootloaderSim::DefaultMenu : QByteArray();
    QCOMPARE(l.collect(menu.size()), menu);
    QCOMPARE(l.boot.dialogue(), QString("CR@9600"));
}

void TestBootloaderSim::breakInCatchesTheBootloader() {
    Line l;
    l.boot.setRunning(Running::Nothing);
    l.boot.powerOnAtBreakIn(2);

    l.port.output(BreakIn);
    QCOMPARE(l.collect(0), QByteArray());
    l.port.output(BreakIn);
    QElapsedTimer timer;
    timer.start();
    const QByteArray answer =
        BootloaderSim::DefaultBanner +
        BootloaderSim::DefaultPrompt.repeated(BootloaderSim::PromptsAfterBreakIn);
    QCOMPARE(l.collect(answer.size()), answer);
    // The prompts come a little after the banner (a bound no late wake-up breaks).
    QVERIFY(timer.elapsed() >= BootloaderSim::PromptsAfterBreakIn * BootloaderSim::PromptGapMs);
    QCOMPARE(l.boot.running(), Running::Bootloader);
    QCOMPARE(l.boot.breakInsHeard(), 2);
    QCOMPARE(l.boot.dialogue(), QString("BREAK@9600 BREAK@9600"));
}

void TestBootloaderSim::speedMenuMovesTheLine() {
    Line l;
    l.boot.setRunning(Running::Bootloader);
    l.boot.sim().setReaderDelay(20);

    l.port.output("c");
    QCOMPARE(l.collect(BootloaderSim::DefaultSpeedMenu.size()), BootloaderSim::DefaultSpeedMenu);
    l.port.output("2");
    // At once, however late the simulator reads: the port drains before the
    // change, and the draining waits until the "2" has been heard.
    l.port.setSettings("38400,N,8,1");
    l.port.output("\r");
    QCOMPARE(l.collect(BootloaderSim::DefaultMenu.size()), BootloaderSim::DefaultMenu);
    QCOMPARE(l.boot.dialogue(), QString("c@9600 2@9600 CR@38400"));
}

QTEST_MAIN(TestBootloaderSim)
#include "tst_bootloadersim.moc"
