// The stand-alone simulator's bootloader mode, as a person starts it: the
// options reach the bootloader it serves, and what it hears is listed.
#include "CollectAnswer.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QTest>

namespace {

const QByteArray BreakIn = QByteArrayLiteral("\x99\xB5\x12\x5C");
constexpr int StartMs = 10000;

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
    QTest::addColumn<int>("breakIns"); // sent right after a CR
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("listed");

    const QByteArray commands = "E) Erase FLASH\r\nP) Program FLASH\r\n";
    QTest::newRow("no bootloader mode: a CR is only listed")
        << QStringList{} << 0 << QByteArray() << "heard beside the windows: CR@9600\n";
    QTest::newRow("NEW: speed menu and EEPROM commands")
        << QStringList{"--bootloader", "NEW"} << 0
        << "\r\nNEW Bootloader V1.07\r\n" + commands + "c) Change speed\r\nx. EEPROM commands\r\n? "
        << "heard beside the windows: CR@9600\n";
    QTest::newRow("KALDEN without either")
        << QStringList{"--bootloader", "KALDEN", "--no-eeprom", "--no-speed-menu"} << 0
        << "\r\nKALDEN Bootloader V2.31\r\n" + commands + "? "
        << "heard beside the windows: CR@9600\n";
    QTest::newRow("the application ignores CR; the second break-in powers the bootloader on")
        << QStringList{"--bootloader", "KALDEN", "--break-in", "2"} << 2
        << QByteArray("\r\nKALDEN Bootloader V2.31\r\n\r\n? \r\n? ")
        << "the target is powered on: the bootloader caught break-in 2\n"
           "heard beside the windows: CR@9600 BREAK@9600 x2\n";
}

void TestCtrlSim::answersAndListing() {
    QFETCH(QStringList, options);
    QFETCH(int, breakIns);
    QFETCH(QByteArray, answer);
    QFETCH(QString, listed);
    TestEnvironment env;
    QProcess sim;
    sim.start(QStringLiteral(CTRLSIM_PROGRAM), options);
    QVERIFY(sim.waitForReadyRead(StartMs));
    const QByteArray device = sim.readLine().trimmed();
    QVERIFY2(device.startsWith("/dev/"), device.constData());
    platform::saveSetting("Ports", "COM1", QString::fromLatin1(device));
    platform::SerialCommPort port;
    port.setCommPort(1);
    port.setPortOpen(true);

    port.output("\r" + BreakIn.repeated(breakIns));
    QCOMPARE(collectAnswer(port, answer.size()), answer);

    QByteArray output;
    while (!output.contains(listed.toLatin1()) && sim.waitForReadyRead(StartMs))
        output += sim.readAll();
    QCOMPARE(QString::fromLatin1(output), listed);
    sim.terminate();
    QVERIFY(sim.waitForFinished(StartMs));
    QCOMPARE(sim.exitCode(), 0);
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
