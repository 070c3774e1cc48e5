/*
 * Qt Test cases for the platform layer: settings stored in the folder of a per-test
 * TestEnvironment, the mapping from COM numbers to device paths, parsing of serial-settings text,
 * the event-running wait under a virtual clock, and conversion of bar-separated file filters to
 * Qt's form. Each data-driven test gets its rows from the `_data` slot of the same name through
 * QFETCH.
 */
#include "CommPort.h"
#include "QtDialogService.h"
#include "RuntimeError.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "Waits.h"

#include <QTest>
#include <QTimer>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void settingsRoundTrip();
    void settingsThatCannotBeWrittenAreReported();
    void portDeviceMapping();
    void serialSettingsParse_data();
    void serialSettingsParse();
    void waitWithEventsRunsEventsAndEndsOnTime();
    void fileFilters_data();
    void fileFilters();
};

void TestPlatform::settingsRoundTrip() {
    TestEnvironment env;
    // The default comes back while the key is unset; once saved, the stored value wins over it.
    QCOMPARE(getSetting("Settings", "Port", "1"), QString("1"));
    saveSetting("Settings", "Port", "3");
    QCOMPARE(getSetting("Settings", "Port", "1"), QString("3"));
    QVERIFY(settingsFilePath().startsWith(env.settingsFolder()));
}

void TestPlatform::settingsThatCannotBeWrittenAreReported() {
    TestEnvironment env;
    QVERIFY(saveSetting("Settings", "Port", "3"));
    // Not even root can create files there.
    setSettingsFolder("/proc/self/Korvath");
    // An unwritable folder makes saveSetting return false instead of throwing.
    QVERIFY(!saveSetting("Settings", "Port", "4"));
    setSettingsFolder(env.settingsFolder());
    // The failed save left the value written earlier untouched.
    QCOMPARE(getSetting("Settings", "Port"), QString("3"));
}

void TestPlatform::portDeviceMapping() {
    TestEnvironment env;
    // With no "Ports" entry, COM n maps to /dev/ttyS(n-1): COM1 gives ttyS0, COM10 gives ttyS9.
    QCOMPARE(deviceForPort(1), QString("/dev/ttyS0"));
    QCOMPARE(deviceForPort(10), QString("/dev/ttyS9"));
    // The blanks around the mapped device are trimmed away.
    saveSetting("Ports", "COM3", " /dev/ttyUSB0 ");
    QCOMPARE(deviceForPort(3), QString("/dev/ttyUSB0"));
}

void TestPlatform::serialSettingsParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("baud");
    // The baud column is compared only on rows that parse.
    QTest::newRow("9600") << "9600,N,8,1" << true << 9600;
    QTest::newRow("38400 with blanks") << "38400, n, 8, 1" << true << 38400;
    QTest::newRow("even parity two stops") << "19200,E,7,2" << true << 19200;
    QTest::newRow("three fields") << "9600,N,8" << false << 0;
    QTest::newRow("bad parity") << "9600,X,8,1" << false << 0;
    QTest::newRow("bad baud") << "fast,N,8,1" << false << 0;
    QTest::newRow("bad stop bits") << "9600,N,8,3" << false << 0;
}

void TestPlatform::serialSettingsParse() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, baud);
    // A valid row must parse; an invalid one must throw InvalidPortSetting quoting the text it
    // refused.
    try {
        const SerialSettings s = SerialSettings::parse(text);
        QVERIFY(valid);
        QCOMPARE(s.baudRate, baud);
    } catch (const RuntimeError& e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::InvalidPortSetting);
        QVERIFY(e.message().contains(text));
    }
}

void TestPlatform::waitWithEventsRunsEventsAndEndsOnTime() {
    VirtualClock vc;
    // The clock is reset before the checks, so a failing check cannot return with the destroyed
    // clock still installed.
    setClock(&vc);
    const double start = vc.now();
    bool fired = false;
    // A zero-delay timer fires only if the wait runs events.
    QTimer::singleShot(0, [&] { fired = true; });
    waitWithEvents(250);
    setClock(nullptr);
    QVERIFY(fired);
    // Under the virtual clock the 250 ms wait advances time by exactly 0.25.
    QCOMPARE(vc.now() - start, 0.25);
}

void TestPlatform::fileFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // Each "label|pattern" pair becomes "label (pattern)", and several pairs are joined by ";;".
    QTest::newRow("one") << "Parameter Listing [*.txt]|*.txt" << "Parameter Listing [*.txt] (*.txt)";
    QTest::newRow("two") << "Program Listing [*.s19]|*.s19|Program Listing DSP [*.s]|*.s"
                         << "Program Listing [*.s19] (*.s19);;Program Listing DSP [*.s] (*.s)";
    // A label that already shows its patterns in parentheses gets nothing appended, and the blanks
    // around the bar are dropped.
    QTest::newRow("patterns already shown, blanks around the bar")
        << "Parameters File (*.txt) | *.txt" << "Parameters File (*.txt)";
}

void TestPlatform::fileFilters() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(platform::qtFileFilter(filter), qt);
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
