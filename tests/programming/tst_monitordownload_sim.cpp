// The parameter download through the real serial layer against a simulated
// controller in monitor mode: bytes on the wire, the controller's EEPROM, the
// log window's lines and the result.
#include "ControllerSim.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "MonitorRecorder.h"
#include "MonitorSim.h"
#include "PortFree.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QTest>
#include <optional>

using namespace programming;
using Outcome = MonitorDownload::Outcome;

// Outcome is a data column in crcMismatch_data, which needs it registered with the meta-type
// system.
Q_DECLARE_METATYPE(MonitorDownload::Outcome)

namespace {

// Matches the simulator's parameter CRC set in DownloadOnSim, so the check passes unless a test
// changes the simulator's CRC.
const QString Crc = QStringLiteral("12AB");
const QString CrcInvalid = QStringLiteral("CRC - Invalid Parameter Structure");

// The bytes a list of monitor commands makes on the wire.
QByteArray wireOf(const QStringList& commands) {
    // Each command goes out as Latin-1 text ended by a lone CR and no LF: {"C12AB", "R0000"} gives
    // "C12AB\rR0000\r".
    QByteArray bytes;
    for (const QString& c : commands)
        bytes += c.toLatin1() + '\r';
    return bytes;
}

// One download's surroundings: the controller on COM1, its parameter CRC
// 12AB, a listing in the program folder.
struct DownloadOnSim {
    TestEnvironment env;
    ControllerSim sim;
    MonitorSim monitor{sim};
    MonitorRecorder display;
    platform::SerialCommPort port;
    // Declared after port and display, so both are already built when the constructor hands them
    // to it.
    MonitorDownload download;

    explicit DownloadOnSim(const QString& commandLine = QString())
        : download(port, display, commandLine) {
        // Maps COM1 to the simulator's device, so the real serial layer's open of COM1 reaches the
        // simulated controller.
        platform::saveSetting("Ports", "COM1", sim.devicePath());
        monitor.setParameterCrc(0x12AB);
    }
    void setListing(const QByteArray& content) {
        // Rewrites param.txt and points ParameterFile at it; logsAccumulate calls it again between
        // two runs.
        mv().ParameterFile = env.writeProgramFile("param.txt", content);
    }
};

} // namespace

class TestMonitorDownloadSim : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void download_data();
    void download();
    void lowerCaseCrcText();
    void crcMismatch_data();
    void crcMismatch();
    void missingListing();
    void refused_data();
    void refused();
    void portCannotOpen();
    void silentController_data();
    void silentController();
    void logsAccumulate();
};

void TestMonitorDownloadSim::cleanup() {
    unloadMonitorForm();
}

void TestMonitorDownloadSim::download_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("eepromAt");
    QTest::addColumn<QByteArray>("eeprom");
    QTest::addColumn<QStringList>("listPar");
    QTest::addColumn<QStringList>("listParError");
    QTest::addColumn<int>("replyAt"); // -1: every read answers the byte stored
    QTest::addColumn<QByteArray>("reply");
    const QString header = QStringLiteral("Parameter\tParameter file value \tController Value");

    // -5 in four bytes is FF FF FF FB, written from the lowest address up; each E command is four
    // hex digits of address followed by two hex digits of byte.
    QTest::newRow("4,X,-5: four bytes, most significant first")
        << QByteArray("0\r\n4,X,-5\r\n")
        << QStringList{"E0000FF", "E0001FF", "E0002FF", "E0003FB", "R0000", "R0001", "R0002", "R0003"}
        << 0 << QByteArray("\xFF\xFF\xFF\xFB", 4)
        << QStringList{"Indirizzo base = 0", "0000\t 4\tX\t\t\t-5"} << QStringList{header} << -1 << QByteArray();
    // The base 16 is decimal and is logged in hex as 10, and 300 = 0x012C is split as 01 at 0010
    // and 2C at 0011.
    QTest::newRow("2,Y,300 at 0010")
        << QByteArray("16\r\n2,Y,300\r\n") << QStringList{"E001001", "E00112C", "R0010", "R0011"} << 16
        << QByteArray("\x01\x2C", 2) << QStringList{"Indirizzo base = 10", "0010\t 2\tY\t\t\t 300"}
        << QStringList{header} << -1 << QByteArray();
    // 300 does not fit in one byte: its low byte 0x2C is stored and read back as 44, which
    // listParError reports as a difference.
    QTest::newRow("1,Z,300 reads back 44")
        << QByteArray("0\r\n1,Z,300\r\n") << QStringList{"E00002C", "R0000"} << 0 << QByteArray("\x2C", 1)
        << QStringList{"Indirizzo base = 0", "0000\t 1\tZ\t\t\t 300"}
        << QStringList{header, "Z\t\t 300\t\t\t44"} << -1 << QByteArray();
    // -300 stores the byte D4, which reads back as the signed value -44.
    QTest::newRow("1,W,-300 reads back -44")
        << QByteArray("0\r\n1,W,-300\r\n") << QStringList{"E0000D4", "R0000"} << 0 << QByteArray("\xD4", 1)
        << QStringList{"Indirizzo base = 0", "0000\t 1\tW\t\t\t-300"}
        << QStringList{header, "W\t\t-300\t\t\t-44"} << -1 << QByteArray();
    QTest::newRow("2.5 with size 1: halves to even")
        << QByteArray("0\r\n1,H,2.5\r\n") << QStringList{"E000002", "R0000"} << 0 << QByteArray("\x02", 1)
        << QStringList{"Indirizzo base = 0", "0000\t 1\tH\t\t\t 2.5"}
        << QStringList{header, "H\t\t 2.5\t\t\t2"} << -1 << QByteArray();
    // Only the 256 is used as the base, so the records start at 0100; 4660 = 0x1234 is split into
    // 12 and 34.
    QTest::newRow("base 256+16: the offset is not used")
        << QByteArray("256+16\r\n2,A,4660\r\n") << QStringList{"E010012", "E010134", "R0100", "R0101"}
        << 256 << QByteArray("\x12\x34", 2)
        << QStringList{"Indirizzo base = 100", "0100\t 2\tA\t\t\t 4660"} << QStringList{header} << -1 << QByteArray();
    // An 8-character name is followed by three tabs and a 9-character one by two; positive values
    // get a leading space where negative ones get a minus sign.
    QTest::newRow("names of 8 and 9 characters")
        << QByteArray("0\r\n2,ABCDEFGH,1\r\n1,ABCDEFGHI,-1\r\n")
        << QStringList{"E000000", "E000101", "E0002FF", "R0000", "R0001", "R0002"} << 0
        << QByteArray("\x00\x01\xFF", 3)
        << QStringList{"Indirizzo base = 0", "0000\t 2\tABCDEFGH\t\t\t 1", "0002\t 1\tABCDEFGHI\t\t-1"}
        << QStringList{header} << -1 << QByteArray();
    // R0001 is answered with 77 instead of 02, so S reads back as 0x0177 = 375 while T, read
    // correctly, is not reported.
    QTest::newRow("a byte that does not stick")
        << QByteArray("0\r\n2,S,258\r\n1,T,7\r\n")
        << QStringList{"E000001", "E000102", "E000207", "R0000", "R0001", "R0002"} << 0
        << QByteArray("\x01\x02\x07", 3)
        << QStringList{"Indirizzo base = 0", "0000\t 2\tS\t\t\t 258", "0002\t 1\tT\t\t\t 7"}
        << QStringList{header, "S\t\t 258\t\t\t375"} << 1 << QByteArray("77");
    // The reply "--" is reported quoted as a difference, even though the listed value is 0.
    QTest::newRow("a listed 0 read back as \"--\": a difference, not the byte 0")
        << QByteArray("0\r\n1,Z,0\r\n") << QStringList{"E000000", "R0000"} << 0
        << QByteArray("\x00", 1) << QStringList{"Indirizzo base = 0", "0000\t 1\tZ\t\t\t 0"}
        << QStringList{header, "Z\t\t 0\t\t\t\"--\""} << 0 << QByteArray("--");
    // L's two reads answer "00" and a CR LF; both replies are logged together, with the control
    // bytes shown as <0d><0a>.
    QTest::newRow("a byte read back as a line end: a difference, the replies logged")
        << QByteArray("0\r\n2,L,0\r\n1,M,0\r\n")
        << QStringList{"E000000", "E000100", "E000200", "R0000", "R0001", "R0002"} << 0
        << QByteArray("\x00\x00\x00", 3)
        << QStringList{"Indirizzo base = 0", "0000\t 2\tL\t\t\t 0", "0002\t 1\tM\t\t\t 0"}
        << QStringList{header, "L\t\t 0\t\t\t\"00<0d><0a>\""} << 1 << QByteArray("\r\n");
}

void TestMonitorDownloadSim::download() {
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, commands);
    QFETCH(int, eepromAt);
    QFETCH(QByteArray, eeprom);
    QFETCH(QStringList, listPar);
    QFETCH(QStringList, listParError);
    QFETCH(int, replyAt);
    QFETCH(QByteArray, reply);

    DownloadOnSim on;
    on.setListing(listing);
    if (replyAt >= 0)
        on.monitor.setReadReply(replyAt, reply);
    QCOMPARE(on.download.run(Crc), Outcome::Finished);

    // The wire holds the CRC check first, then every write, then every read, each ended by CR.
    QCOMPARE(on.sim.receivedBytes(), wireOf(QStringList{"C" + Crc} + commands));
    QCOMPARE(on.monitor.eeprom(eepromAt, static_cast<int>(eeprom.size())), eeprom);
    QCOMPARE(MonitorRecorder::listPar(), listPar);
    QCOMPARE(MonitorRecorder::listParError(), listParError);
    // listParError always holds its header, so any line beyond it marks a difference.
    const bool differs = listParError.size() > 1;
    QCOMPARE(on.display.result, differs ? QString("FAIL") : QString("PASS"));
    QCOMPARE(on.display.resultColor, differs ? QRgb(0xFF0000) : QRgb(0x00FF00));
    QCOMPARE(on.display.beeps, differs ? 1 : 0);
    QCOMPARE(mv().OperationError, std::int16_t(differs ? 1 : 0));
    QCOMPARE(on.display.operations,
             (QStringList{"Eeprom Program in progress...", "Eeprom Verify in progress..."}));
    // The first log line gives the base address; each line after it is one record, and the bar
    // moves once per record in each of the two passes.
    const int records = static_cast<int>(listPar.size()) - 1;
    QCOMPARE(on.display.barMaximum, records);
    QCOMPARE(on.display.barValues.size(), 2 * records);
    QCOMPARE(on.display.barValues.last(), records);
    QVERIFY(on.display.restart);
    // PortNumber is taken from COM1.
    QCOMPARE(mv().PortNumber, QString("1"));
    QVERIFY(on.env.dialogs.shown().isEmpty());
    QVERIFY(comPortFree());
}

void TestMonitorDownloadSim::lowerCaseCrcText() {
    DownloadOnSim on;
    on.setListing("0\r\n1,A,1\r\n");
    QCOMPARE(on.download.run(QStringLiteral("12ab")), Outcome::Finished);
    // The CRC text is sent in upper case even when it is given in lower case.
    QVERIFY(on.sim.receivedBytes().startsWith("C12AB\r"));
    QCOMPARE(on.display.result, QString("PASS"));
}

void TestMonitorDownloadSim::crcMismatch_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("answer");
    QTest::addColumn<Outcome>("outcome");
    const QString question = CrcInvalid + "\r\nDo you want to proceed anyway?";
    // Without the switch a CRC mismatch is only reported; "nocrc" turns it into a question whose
    // Yes downloads anyway, and the switch is case-sensitive.
    QTest::newRow("no switch: told, nothing written")
        << QString() << CrcInvalid << 16 << int(platform::MsgResult::Ok) << Outcome::Stopped;
    QTest::newRow("nocrc, No: nothing written")
        << QString("nocrc") << question << 20 << int(platform::MsgResult::No) << Outcome::Stopped;
    QTest::newRow("nocrc, Yes: downloaded anyway")
        << QString("nocrc") << question << 20 << int(platform::MsgResult::Yes) << Outcome::Finished;
    QTest::newRow("NOCRC is not the switch")
        << QString("NOCRC") << CrcInvalid << 16 << int(platform::MsgResult::Ok) << Outcome::Stopped;
}

void TestMonitorDownloadSim::crcMismatch() {
    QFETCH(QString, commandLine);
    QFETCH(QString, box);
    QFETCH(int, style);
    QFETCH(int, answer);
    QFETCH(Outcome, outcome);

    DownloadOnSim on(commandLine);
    on.setListing("0\r\n1,A,7\r\n");
    on.monitor.setParameterCrc(0x9999);
    on.env.dialogs.expectMsg(box, answer);
    QCOMPARE(on.download.run(Crc), outcome);

    QCOMPARE(on.env.dialogs.shown().size(), 1);
    QCOMPARE(on.env.dialogs.shown().first().style, style);
    QCOMPARE(on.env.dialogs.shown().first().title, QString("Warning"));
    const bool written = outcome == Outcome::Finished;
    QCOMPARE(on.monitor.commands(),
             (written ? QStringList{"C12AB", "E000007", "R0000"} : QStringList{"C12AB"}));
    // An unwritten byte of the simulated EEPROM reads FF.
    QCOMPARE(on.monitor.eeprom(0, 1), written ? QByteArray("\x07") : QByteArray("\xFF"));
    QCOMPARE(on.display.restart, written);
    QVERIFY(comPortFree());
}

void TestMonitorDownloadSim::missingListing() {
    DownloadOnSim on;
    mv().ParameterFile = on.env.programFolder() + "/missing.txt";
    on.env.dialogs.expectMsg("File: " + mv().ParameterFile + " not found");
    QCOMPARE(on.download.run(Crc), Outcome::Stopped);
    QCOMPARE(on.env.dialogs.shown().first().style, 0);
    QCOMPARE(on.env.dialogs.shown().first().title, QString("Error"));
    // The CRC check is sent before the missing listing is noticed, and nothing follows it.
    QCOMPARE(on.monitor.commands(), QStringList{"C12AB"});
    QVERIFY(!monitorFormLoaded());
    QVERIFY(on.display.result.isEmpty());
    QVERIFY(comPortFree());
}

void TestMonitorDownloadSim::refused_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("fault");
    QTest::newRow("empty file") << QByteArray() << "line 1: the listing is empty";
    QTest::newRow("no record") << QByteArray("0\r\n") << "line 2: the listing holds no record";
    QTest::newRow("size not a number") << QByteArray("0\r\nx,A,1\r\n") << "line 2: Type mismatch";
    QTest::newRow("value not a number") << QByteArray("0\r\n1,A,1\r\n2,B,abc\r\n")
                                        << "line 3: Type mismatch";
    QTest::newRow("two fields") << QByteArray("0\r\n1,A\r\n") << "line 2: a record is size, name and value";
    QTest::newRow("size 3") << QByteArray("0\r\n3,A,1\r\n") << "line 2: the size 3 is not 1, 2 or 4";
    QTest::newRow("size 0") << QByteArray("0\r\n0,A,1\r\n") << "line 2: the size 0 is not 1, 2 or 4";
    QTest::newRow("negative base") << QByteArray("-1\r\n1,A,1\r\n") << "line 1: the base address -1";
    QTest::newRow("base past 32767") << QByteArray("32768\r\n1,A,1\r\n")
                                     << "line 1: the base address 32768";
    // &H8000 is read as a 16-bit signed value, so it becomes -32768 and is refused as negative.
    QTest::newRow("base &H8000 reads negative") << QByteArray("&H8000\r\n1,A,1\r\n")
                                                << "line 1: the base address -32768";
    QTest::newRow("comma in the address line") << QByteArray("0,1\r\n1,A,1\r\n")
                                               << "line 1: the address line holds a comma";
    // B's two bytes would need address 32767 and 32768, which passes 7FFF.
    QTest::newRow("address would pass 32767") << QByteArray("32766\r\n1,A,1\r\n2,B,1\r\n")
                                              << "line 3: the record would pass address 7FFF";
    // 140737488355328 is 2^47, beyond the four bytes of the largest size.
    QTest::newRow("upper part beyond 32 bits") << QByteArray("0\r\n4,A,140737488355328\r\n")
                                               << "line 2: the value 140737488355328 does not fit";
}

void TestMonitorDownloadSim::refused() {
    QFETCH(QByteArray, listing);
    QFETCH(QString, fault);
    DownloadOnSim on;
    on.setListing(listing);
    on.env.dialogs.acceptAllMessages();
    QCOMPARE(on.download.run(Crc), Outcome::Stopped);

    QCOMPARE(on.env.dialogs.shown().size(), 1);
    const ScriptedDialogs::Shown& box = on.env.dialogs.shown().first();
    QCOMPARE(box.text, QString("The parameter listing cannot be downloaded."));
    // The informative text names the file, a comma, then the line and the fault.
    QVERIFY2(box.informative.contains(mv().ParameterFile + ", " + fault), qPrintable(box.informative));
    QCOMPARE(box.style, 16);
    QCOMPARE(box.title, QString("Error"));
    // The listing is checked in full before any write, so a fault anywhere leaves only the CRC
    // check on the wire.
    QCOMPARE(on.monitor.commands(), QStringList{"C12AB"});
    QVERIFY(!monitorFormLoaded());
    QVERIFY(comPortFree());
}

void TestMonitorDownloadSim::portCannotOpen() {
    DownloadOnSim on;
    on.setListing("0\r\n1,A,1\r\n");
    platform::saveSetting("Ports", "COM1", on.env.programFolder() + "/no-such-device");
    on.env.dialogs.acceptAllMessages();
    QCOMPARE(on.download.run(Crc), Outcome::Stopped);
    QCOMPARE(on.env.dialogs.shown().size(), 1);
    const ScriptedDialogs::Shown& box = on.env.dialogs.shown().first();
    // A device that cannot be opened is reported with this text, and the device path appears
    // beneath it.
    QCOMPARE(box.text, QString("Port COM1 already open"));
    QCOMPARE(box.style, 16);
    QVERIFY2(box.informative.contains("no-such-device"), qPrintable(box.informative));
    QVERIFY(on.sim.receivedBytes().isEmpty());
}

void TestMonitorDownloadSim::silentController_data() {
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("unanswered");
    // C, then the writes of 2,A,1 and 2,B,2, then their reads.
    QTest::newRow("program pass") << 3 << "E000200";
    // Six answers cover the CRC check, all four writes and R0000, leaving R0001.
    QTest::newRow("verify pass") << 6 << "R0001";
}

void TestMonitorDownloadSim::silentController() {
    QFETCH(int, answered);
    QFETCH(QString, unanswered);
    DownloadOnSim on;
    on.setListing("0\r\n2,A,1\r\n2,B,2\r\n");
    on.monitor.silenceAfter(answered);
    on.env.dialogs.acceptAllMessages();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(on.download.run(Crc), Outcome::Stopped);
    const qint64 ms = timer.elapsed();

    // 2 s without an answer; the answered commands take a few milliseconds.
    QVERIFY2(ms >= 2000 && ms < 3500, qPrintable(QString::number(ms)));
    QCOMPARE(on.monitor.commands().last(), unanswered);
    QCOMPARE(on.env.dialogs.shown().size(), 1);
    const ScriptedDialogs::Shown& box = on.env.dialogs.shown().first();
    QCOMPARE(box.text, QString("The parameter download stopped."));
    QVERIFY2(box.informative.contains(unanswered), qPrintable(box.informative));
    QCOMPARE(on.display.result, QString("FAIL"));
    QVERIFY(!on.display.restart);
    QCOMPARE(mv().OperationError, std::int16_t(1));
    QVERIFY(comPortFree());

    // A new press, the controller back: the whole download again.
    on.monitor.silenceAfter(-1);
    on.monitor.clearCommands();
    QCOMPARE(on.download.run(Crc), Outcome::Finished);
    QCOMPARE(on.monitor.commands(),
             (QStringList{"C12AB", "E000000", "E000101", "E000200", "E000302", "R0000", "R0001",
                          "R0002", "R0003"}));
    QCOMPARE(on.display.result, QString("PASS"));
    // The restart text blinks by this download's outcome, not the stopped one's.
    QCOMPARE(mv().OperationError, std::int16_t(0));
    // The second, successful run added no dialog.
    QCOMPARE(on.env.dialogs.shown().size(), 1);
}

void TestMonitorDownloadSim::logsAccumulate() {
    DownloadOnSim on;
    on.setListing("0\r\n1,Z,300\r\n");
    QCOMPARE(on.download.run(Crc), Outcome::Finished);
    on.setListing("16\r\n1,A,1\r\n");
    QCOMPARE(on.download.run(Crc), Outcome::Finished);
    const QString header = QStringLiteral("Parameter\tParameter file value \tController Value");
    // Logs from earlier runs are not cleared: each run appends its base line, its records and its
    // own header.
    QCOMPARE(MonitorRecorder::listPar(),
             (QStringList{"Indirizzo base = 0", "0000\t 1\tZ\t\t\t 300", "Indirizzo base = 10",
                          "0010\t 1\tA\t\t\t 1"}));
    QCOMPARE(MonitorRecorder::listParError(), (QStringList{header, "Z\t\t 300\t\t\t44", header}));
}

QTEST_MAIN(TestMonitorDownloadSim)
#include "tst_monitordownload_sim.moc"
