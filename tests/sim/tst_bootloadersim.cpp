// The simulated bootloader, seen from the program's side of the line.
#include "BootloaderSim.h"
#include "CollectAnswer.h"
#include "SRecords.h"
#include "ModuleValues.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QTest>

using Running = BootloaderSim::Running;

namespace {

// The break-in sequence sent whole; breakInCatchesTheBootloader sends it twice so that
// powerOnAtBreakIn(2) is met by the second one.
const QByteArray BreakIn = QByteArrayLiteral("\x99\xB5\x12\x5C");

// One test's fixture. Members are built in declaration order: env first, then the simulator, then
// the port that talks to it. They are destroyed in reverse, so the port goes before the simulator.
struct Line {
    TestEnvironment env;
    BootloaderSim boot;
    platform::SerialCommPort port;

    Line() {
        // COM1 is pointed at the simulator's device before the port is selected and opened,
        // because the next two calls rely on that setting.
        platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
        port.setCommPort(1);
        port.setPortOpen(true);
    }
    // Tests pass 0 where the simulator must stay silent, and compare the result with an empty
    // array.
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
    void memoryCommands_data();
    void memoryCommands();
    void leaveStartsTheApplication();
    void pacedRecordIsAnsweredOnceItCrossedTheLine();
};

namespace {

// The header, the data record of `data` at 4000 and the end record.
QList<QByteArray> records(const QByteArray& data) {
    QList<QByteArray> lines = srec::listing(data, 0x4000).split('\n');
    for (QByteArray& line : lines)
        line = line.trimmed();
    // Removes the empty entries that trimming leaves behind, such as the one after the last
    // newline, so indices 0, 1 and 2 are the three records.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

// Window replies are expected only where the application runs, and the menu only where the
// bootloader runs; Both expects each.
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
    // Both framings are accepted, so the request below is read as a window request whatever its
    // form.
    l.boot.sim().setFraming(ControllerSim::Framing::Both);
    l.boot.sim().setWindow(503, "7");
    // HalvornMode is set before BuildReadFrame is called, so the frame is built with it in effect.
    mv().HalvornMode = true;

    l.port.output(BuildReadFrame(503));
    const QByteArray reply = l.collect(windows ? 11 : 0); // TAB 80 80 5030 7 checksum CR
    // Checks for the window number and value, not the exact bytes, so the checksum is not pinned
    // here.
    QCOMPARE(reply.contains("5030"
                            "7"),
             windows);
    l.port.output("\r");
    const QByteArray menu = dialogue ? BootloaderSim::DefaultMenu : QByteArray();
    QCOMPARE(l.collect(menu.size()), menu);
    // The same in every row, powered off included: the lone CR is listed at 9600, and the read
    // frame never appears in the dialogue.
    QCOMPARE(l.boot.dialogue(), QString("CR@9600"));
}

void TestBootloaderSim::breakInCatchesTheBootloader() {
    Line l;
    l.boot.setRunning(Running::Nothing);
    // With nothing running, the first break-in gets no answer and the second powers the bootloader
    // on.
    l.boot.powerOnAtBreakIn(2);

    l.port.output(BreakIn);
    QCOMPARE(l.collect(0), QByteArray());
    l.port.output(BreakIn);
    // Started only after the second break-in is sent, so the elapsed time covers just the wait for
    // the banner and prompts.
    QElapsedTimer timer;
    timer.start();
    const QByteArray answer =
        BootloaderSim::DefaultBanner +
        BootloaderSim::DefaultPrompt.repeated(BootloaderSim::PromptsAfterBreakIn);
    QCOMPARE(l.collect(answer.size()), answer);
    // The prompts come a little after the banner (a bound no late wake-up breaks).
    QVERIFY(timer.elapsed() >= BootloaderSim::PromptsAfterBreakIn * BootloaderSim::PromptGapMs);
    QCOMPARE(l.boot.running(), Running::Bootloader);
    // Both break-ins count, including the one heard while the target was off.
    QCOMPARE(l.boot.breakInsHeard(), 2);
    QCOMPARE(l.boot.dialogue(), QString("BREAK@9600 BREAK@9600"));
    // A part of what was heard, as a listing that looked at the count earlier sees it.
    QCOMPARE(l.boot.dialogue(0, 4), QString("BREAK@9600"));
    // (0, 4) covers the first break-in whole and lists it as BREAK; (4, 6) covers two bytes of the
    // second, which are listed one by one, so the arguments are start and end positions in what
    // was heard.
    QCOMPARE(l.boot.dialogue(4, 6), QString("<99>@9600 <b5>@9600"));
}

void TestBootloaderSim::speedMenuMovesTheLine() {
    Line l;
    l.boot.setRunning(Running::Bootloader);
    // Makes the simulator read late, so the speed change below could overtake the "2" if the port
    // did not drain first.
    l.boot.sim().setReaderDelay(20);

    l.port.output("c");
    QCOMPARE(l.collect(BootloaderSim::DefaultSpeedMenu.size()), BootloaderSim::DefaultSpeedMenu);
    l.port.output("2");
    // At once, however late the simulator reads: the port drains before the
    // change, and the draining waits until the "2" has been heard.
    l.port.setSettings("38400,N,8,1");
    l.port.output("\r");
    QCOMPARE(l.collect(BootloaderSim::DefaultMenu.size()), BootloaderSim::DefaultMenu);
    // c and 2 are heard at 9600 and the CR at 38400, so option 2 moved both ends of the line to
    // 38400.
    QCOMPARE(l.boot.dialogue(), QString("c@9600 2@9600 CR@38400"));
}

void TestBootloaderSim::memoryCommands_data() {
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("flashBytes");

    const QList<QByteArray> r = records("abc");
    QByteArray badSum = r[1];
    // Changes the last character of the trimmed data record, which belongs to its checksum, so the
    // record is refused.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    QTest::newRow("FLASH erase") << QList<QByteArray>{"w"} << QByteArray("*") << 0;
    QTest::newRow("EEPROM erase: echo, then the mark") << QList<QByteArray>{"x"}
                                                       << QByteArray("x*") << 0;
    QTest::newRow("header unanswered, record written, end prompted")
        << QList<QByteArray>{"w", r[0] + r[1], r[2]} << QByteArray("**\r\n? ") << 3;
    QTest::newRow("FLASH not erased") << QList<QByteArray>{r[1]} << QByteArray("E") << 0;
    // Rewriting the same record is refused with E, and FLASH keeps the three bytes from the first
    // write.
    QTest::newRow("FLASH written twice")
        << QList<QByteArray>{"w", r[1], r[1]} << QByteArray("**E") << 3;
    QTest::newRow("bad checksum") << QList<QByteArray>{"w", badSum} << QByteArray("*E") << 0;
}

void TestBootloaderSim::memoryCommands() {
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QByteArray, answers);
    QFETCH(int, flashBytes);
    Line l;
    l.boot.setRunning(Running::Bootloader);
    QByteArray got;
    for (const QByteArray& bytes : sent) {
        l.port.output(bytes);
        got += l.collect(1); // every command here is answered at once, in one burst
    }
    QCOMPARE(got, answers);
    // FLASH holds only the bytes written, and the first one sits at the record address 0x4000.
    QCOMPARE(l.boot.loader().flash().size(), flashBytes);
    if (flashBytes)
        QCOMPARE(l.boot.loader().flash().value(0x4000), quint8('a'));
}

void TestBootloaderSim::leaveStartsTheApplication() {
    Line l;
    l.boot.setRunning(Running::Bootloader);
    l.boot.setMonitorReply("QE TEST MONITOR\r\n");
    // While the bootloader runs, "U\r" gets the bootloader's menu, not the monitor reply.
    l.port.output("U\r");
    QCOMPARE(l.collect(BootloaderSim::DefaultMenu.size()), BootloaderSim::DefaultMenu); // the bootloader hears the CR
    l.port.output("z");
    // Polled, because the switch to the application happens after "z" is heard, not within
    // output().
    QTRY_COMPARE(l.boot.running(), Running::Application);
    l.port.output("U\r");
    const QByteArray monitorReply("QE TEST MONITOR\r\n");
    QCOMPARE(l.collect(monitorReply.size()), monitorReply);
}

// At 9600 baud a record of n characters takes n character times to arrive,
// and its answer one more.
void TestBootloaderSim::pacedRecordIsAnsweredOnceItCrossedTheLine() {
    Line l;
    l.boot.setRunning(Running::Bootloader);
    // Each byte now takes its character time on the line, in both directions.
    l.boot.setLinePacing(true);
    l.port.output("w");
    QCOMPARE(l.collect(1), QByteArray("*"));
    const QByteArray record = records(QByteArray(32, 'p'))[1];
    QElapsedTimer timer;
    timer.start();
    l.port.output(record);
    // Waits up to one second of the platform clock for the first byte of the answer.
    QVERIFY(l.port.waitForCount(1, platform::clock().now() + 1.0, false));
    // 10 bits a character at 9600 baud, about 1.04 ms. For a 74-character record the bound is 75 ×
    // 1.04 − 1 ≈ 77 ms, with 1 ms taken off for timer rounding.
    const double charMs = 10 * 1000.0 / 9600;
    QVERIFY2(timer.nsecsElapsed() / 1e6 >= (record.size() + 1) * charMs - 1,
             qPrintable(QString::number(timer.nsecsElapsed() / 1e6)));
    QCOMPARE(l.port.input(), QByteArray("*"));
}

QTEST_MAIN(TestBootloaderSim)
#include "tst_bootloadersim.moc"
