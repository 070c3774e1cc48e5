// The stand-alone simulator's modes, as a person starts it: the options
// reach the bootloader, the monitor and the HV module it serves, and what
// they hear is listed.
#include "CollectAnswer.h"
#include "SRecords.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "WindowProtocol.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTest>
#include <algorithm>

namespace {

const QByteArray BreakIn = QByteArrayLiteral("\x99\xB5\x12\x5C");
constexpr int StartMs = 10000;
// A step that writes a window (through the window protocol) instead of
// sending its text: "window W=TEXT".
const QString WindowStep = QStringLiteral("window ");

// The items of a listing sent back to back, as a download sends them.
QByteArray itemsOf(const QByteArray& listing) {
    return QByteArray(listing).replace("\r\n", "");
}

// The listed lines, one per kind of hearing. The tool lists what a line heard
// once it has been quiet for a tick, so a pause that long inside one burst (a
// busy machine) splits the burst over several lines, each followed by the
// memories as they stood then. Joined, the words stand in the order heard and
// the memories as they are at the end.
QStringList sortedLines(const QString& text) {
    QStringList lines;
    QHash<QString, qsizetype> kindAt; // where each kind of hearing, and the memories, stand
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QString kind = line.section(QStringLiteral(": "), 0, 0);
        const bool heard = kind.contains(QLatin1String("heard"));
        if (!heard && kind != QLatin1String("memories")) {
            lines.append(line);
        } else if (!kindAt.contains(kind)) {
            kindAt.insert(kind, lines.size());
            lines.append(line);
        } else if (heard) {
            lines[kindAt[kind]] += ' ' + line.section(QStringLiteral(": "), 1);
        } else {
            lines[kindAt[kind]] = line;
        }
    }
    lines.sort();
    return lines;
}

} // namespace

class TestCtrlSim : public QObject {
    Q_OBJECT
private slots:
    void answersAndListing_data();
    void answersAndListing();
    void usageErrors_data();
    void usageErrors();
};

void TestCtrlSim::answersAndListing_data() {
    QTest::addColumn<QStringList>("options");
    // Each step: what is sent, its answer, the lines it adds to the listing.
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("listed");

    const QByteArray commands = "E) Erase FLASH\r\nP) Program FLASH\r\n";
    // The KALDEN bootloader's answer when a break-in powers it on: banner, two prompts.
    const QByteArray kaldenCaught = "\r\nKALDEN Bootloader V2.31\r\n\r\n? \r\n? ";
    QTest::newRow("no bootloader mode: a CR is only listed")
        << QStringList{} << QList<QByteArray>{"\r"} << QList<QByteArray>{""}
        << QStringList{"heard beside the windows: CR@9600"};
    QTest::newRow("NEW: speed menu and EEPROM commands")
        << QStringList{"--bootloader", "NEW"} << QList<QByteArray>{"\r"}
        << QList<QByteArray>{"\r\nNEW Bootloader V1.07\r\n" + commands +
                             "c) Change speed\r\nx. EEPROM commands\r\n? "}
        << QStringList{"heard beside the windows: CR@9600"};
    QTest::newRow("KALDEN without either")
        << QStringList{"--bootloader", "KALDEN", "--no-eeprom", "--no-speed-menu"}
        << QList<QByteArray>{"\r"}
        << QList<QByteArray>{"\r\nKALDEN Bootloader V2.31\r\n" + commands + "? "}
        << QStringList{"heard beside the windows: CR@9600"};
    QTest::newRow("the application ignores CR; the second break-in powers the bootloader on")
        << QStringList{"--bootloader", "KALDEN", "--break-in", "2"}
        << QList<QByteArray>{"\r" + BreakIn + BreakIn} << QList<QByteArray>{kaldenCaught}
        << QStringList{"the target is powered on: the bootloader caught break-in 2\n"
                       "heard beside the windows: CR@9600 BREAK@9600 x2"};
    // What the controller does of itself is listed as it happened, however
    // soon the next thing follows.
    QTest::newRow("a break-in on the heels of the one that powers it on is heard, not caught")
        << QStringList{"--bootloader", "KALDEN", "--break-in", "1"}
        << QList<QByteArray>{BreakIn + BreakIn} << QList<QByteArray>{kaldenCaught}
        << QStringList{"the target is powered on: the bootloader caught break-in 1\n"
                       "heard beside the windows: BREAK@9600 x2"};
    QTest::newRow("the break-in that powers it on and the leave command in one write")
        << QStringList{"--bootloader", "KALDEN", "--break-in", "1"}
        << QList<QByteArray>{BreakIn + "z"} << QList<QByteArray>{kaldenCaught}
        << QStringList{"the target is powered on: the bootloader caught break-in 1\n"
                       "the bootloader left: the application runs\n"
                       "heard beside the windows: BREAK@9600 z@9600"};

    const QByteArray flash = itemsOf(srec::listing(QByteArray(48, '\x5A'), 0x4000, 16));
    const QByteArray eeprom = itemsOf(srec::listing("\x01\x02\x03\x04", 0xB600));
    QTest::newRow("erase and download into FLASH and EEPROM, then the leave command")
        << QStringList{"--bootloader", "NEW"} << QList<QByteArray>{"w" + flash + "x" + eeprom + "z"}
        << QList<QByteArray>{"****\r\n? x**\r\n? "}
        << QStringList{"heard beside the windows: w@9600 S0@9600 S1@9600 x3 S9@9600 x@9600 "
                       "S0@9600 S1@9600 S9@9600 z@9600\n"
                       "memories: FLASH 48 bytes, EEPROM 4 bytes (4 records written, 0 refused)\n"
                       "the bootloader left: the application runs"};

    QTest::newRow("monitor mode once window 500 is written 1")
        << QStringList{"--monitor", "1a2b"}
        << QList<QByteArray>{"U\r", "window 500=1", "U\r", "C1A2B\rC1A2C\rE01002A\rR0100\r"}
        << QList<QByteArray>{"", "", "QE MONITOR 2.31\r\n", "\r?\r\r2A"}
        << QStringList{"heard beside the windows: U@9600 CR@9600",
                       "write window 500 (standard): \"1\"",
                       "window 500 asked for the monitor mode: the monitor serves the line\n"
                       "heard beside the windows: U@9600 CR@9600",
                       "monitor heard: C1A2B C1A2C E R"};

    const QByteArray hvMenu = "\r\nNEW Bootloader HV 2.03\r\n" + commands + "c) Change speed\r\n? ";
    const QByteArray hvProgram = itemsOf(srec::listing(QByteArray(16, '\x33'), 0x8000));
    QTest::newRow("HV module woken on window 999, its speed menu without 38400")
        << QStringList{"--bootloader", "NEW", "--hv-module", "123456", "--hv-no-speed-menu"}
        << QList<QByteArray>{"window 999=123456", "\r", "y", "w" + hvProgram + "z"}
        << QList<QByteArray>{"", hvMenu, "\r\n1) 9600 baud\r\n? ", "**\r\n? "}
        << QStringList{"write window 999 (standard): \"123456\"",
                       "the HV module woke: it holds the line\n"
                       "HV module heard: CR@9600",
                       "HV module heard: y@9600",
                       "HV module heard: w@9600 S0@9600 S1@9600 S9@9600 z@9600\n"
                       "the HV application runs: the line is the controller's again"};
    QTest::newRow("silent HV module")
        << QStringList{"--bootloader", "NEW", "--hv-module", "123456", "--hv-silent"}
        << QList<QByteArray>{"window 999=123456", "\r"} << QList<QByteArray>{"", ""}
        << QStringList{"write window 999 (standard): \"123456\"",
                       "the HV module woke: it holds the line\n"
                       "HV module heard: CR@9600"};
}

void TestCtrlSim::answersAndListing() {
    QFETCH(QStringList, options);
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, listed);
    TestEnvironment env;
    QProcess sim;
    sim.start(QStringLiteral(CTRLSIM_PROGRAM), options);
    QVERIFY(sim.waitForReadyRead(StartMs));
    const QByteArray device = sim.readLine().trimmed();
    // A name of the line's own for a pseudo-terminal's slave.
    QVERIFY2(QFileInfo(QString::fromLatin1(device)).symLinkTarget().startsWith("/dev/pts/"),
             device.constData());
    platform::saveSetting("Ports", "COM1", QString::fromLatin1(device));
    platform::SerialCommPort port;
    port.setCommPort(1);
    port.setPortOpen(true);

    QByteArray output;
    for (qsizetype k = 0; k < steps.size(); ++k) {
        const QString step = QString::fromLatin1(steps[k]);
        if (step.startsWith(WindowStep)) {
            const QStringList windowAndText = step.mid(WindowStep.size()).split('=');
            // The window protocol reads one character at a time, as the windows set it.
            port.setInputLen(1);
            QCOMPARE(
                WriteWindow(port, std::int16_t(windowAndText[0].toInt()), windowAndText[1], true),
                std::int16_t(6));
            port.setInputLen(0);
        } else {
            port.output(steps[k]);
            QCOMPARE(collectAnswer(port, answers[k].size()), answers[k]);
        }
        // What the step adds to the listing, once all of it is there.
        const QStringList lines = sortedLines(listed[k]);
        const auto listedLines = [&] {
            return sortedLines(QString::fromLatin1(output.left(output.lastIndexOf('\n') + 1)));
        };
        const auto complete = [&] {
            const QStringList now = listedLines();
            return std::all_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return now.contains(line); });
        };
        while (!complete() && sim.waitForReadyRead(StartMs))
            output += sim.readAll();
        QCOMPARE(sortedLines(QString::fromLatin1(output)), lines);
        output.clear();
    }
    sim.terminate();
    QVERIFY(sim.waitForFinished(StartMs));
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(sim.readAll(), QByteArray());
}

void TestCtrlSim::usageErrors_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown banner")
        << QStringList{"--bootloader", "OLD"} << "--bootloader takes NEW or KALDEN";
    QTest::newRow("menu option without the mode")
        << QStringList{"--no-eeprom"} << "--no-eeprom needs --bootloader";
    QTest::newRow("break-in from 1") << QStringList{"--bootloader", "NEW", "--break-in", "0"}
                                     << "--break-in takes a count from 1";
    QTest::newRow("character format the line cannot have")
        << QStringList{"--format", "N,9,1"} << "controller simulator: no such character format";
    QTest::newRow("silent bootloader") << QStringList{"--bootloader", "NEW", "--silent"}
                                       << "--silent and --bootloader exclude each other";
    QTest::newRow("monitor CRC of five digits")
        << QStringList{"--monitor", "1A2B3"}
        << "--monitor takes the parameter-structure CRC as four hexadecimal digits";
    QTest::newRow("HV boot code not decimal")
        << QStringList{"--hv-module", "12AB56"}
        << "--hv-module takes the HV module's boot code: six decimal digits";
    QTest::newRow("HV option without the module")
        << QStringList{"--hv-silent"} << "--hv-silent needs --hv-module";
}

void TestCtrlSim::usageErrors() {
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(QStringLiteral(CTRLSIM_PROGRAM), options);
    QVERIFY(sim.waitForFinished(StartMs));
    QCOMPARE(sim.exitCode(), 2);
    QCOMPARE(sim.readAllStandardError(), "ctrlsim: " + message.toLatin1() + "\n");
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

QTEST_MAIN(TestCtrlSim)
#include "tst_ctrlsim.moc"
