/*
 * Tests the serial port window that the main window's CmdConfig button opens: where its controls
 * sit in twips, the COM1 to COM10 list and the device each entry names, which entry a stored port
 * number selects, and what OK, Exit and the close box do. init builds a fresh TestEnvironment and
 * stores customer 6472. openForm opens MainForm and clicks CmdConfig, and cleanup deletes both
 * windows before it drops the environment. A message box is scripted on m_env->dialogs before the
 * click that shows it and checked afterwards. ControllerSim supplies a device path that can really
 * be opened, and PortHolder keeps that path busy from a second process.
 */
#include "CommPort.h"
#include "ConfigurationForm.h"
#include "ControllerSim.h"
#include "JobSteps.h"
#include "MainForm.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "ShellWindows.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSerialPort>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace platform;
using shell::ConfigurationForm;
using shell::MainForm;

namespace {

// The text expected in the box when OK cannot use the chosen port; %1 is the port number, 0 when
// no entry is selected, and the CR LF splits it into two lines.
const QString Failure = QStringLiteral("Port COM %1 not available\r\nPlease select another one");

// Opens a device in another process, as another program would, until released.
class PortHolder {
public:
    // Starts portprobe from the test binary's own folder with the arguments "hold", the device and
    // "1"; the child reports on its standard output once it has the device.
    explicit PortHolder(const QString& device) {
        m_process.start(QCoreApplication::applicationDirPath() + "/portprobe",
                        {"hold", device, "1"});
    }
    // Closing the write channel ends the child's input, and the wait of up to 10 s means the
    // device should be free again once the holder leaves scope.
    ~PortHolder() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }
    // True only if the child printed a line reading "open" within 10 s, so the tests click OK only
    // after the device is really taken.
    bool holding() {
        return m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "open";
    }

private:
    QProcess m_process;
};

} // namespace

class TestConfigurationForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void entriesNameTheirDevices();
    void deviceBesideListShowsWhole_data();
    void deviceBesideListShowsWhole();
    void storedPortChoosesEntry_data();
    void storedPortChoosesEntry();
    void okWithoutEntryShowsPortZero();
    void okOpensPortStoresItAndCloses_data();
    void okOpensPortStoresItAndCloses();
    void portHeldByAnotherProcessFails();
    void portThatCannotBeStoredFails();
    void leavingEnablesMainWindow_data();
    void leavingEnablesMainWindow();

private:
    // Opens the window the way "Config Program" does.
    ConfigurationForm* openForm();
    // Both helpers look controls up by object name on m_form, so they need a successful openForm
    // first.
    QComboBox* combo() { return m_form->findChild<QComboBox*>("Combo232"); }
    void clickOk() { QTest::mouseClick(m_form->findChild<QToolButton*>("cmdOK"), Qt::LeftButton); }

    // Held in an optional so each test gets a new environment in init and cleanup can destroy it
    // after the windows are gone.
    std::optional<TestEnvironment> m_env;
    JobSteps m_jobSteps;
    // QPointer becomes null when its window is deleted, so "m_form && m_form->isVisible()" tells a
    // deleted form apart from a hidden one.
    QPointer<MainForm> m_main;
    QPointer<ConfigurationForm> m_form;
};

// Customer 6472 is stored before each test; the logo checks in entriesNameTheirDevices depend on
// it.
void TestConfigurationForm::init() {
    m_env.emplace();
    resetModuleValues();
    saveSetting("Settings", "Customer", "6472");
}

// The windows are deleted before the environment is reset because they can still reach its
// settings and dialogs.
void TestConfigurationForm::cleanup() {
    deleteWindows<ConfigurationForm>();
    deleteWindows<MainForm>();
    m_env.reset();
}

// The form is looked up among the open windows after the click; forms.value(0) gives null when
// none opened, so QVERIFY(openForm()) fails the test instead of crashing.
ConfigurationForm* TestConfigurationForm::openForm() {
    m_main = new MainForm(m_jobSteps);
    m_main->load();
    m_main->show();
    QTest::mouseClick(m_main->findChild<QToolButton*>("CmdConfig"), Qt::LeftButton);
    const QList<ConfigurationForm*> forms = openWindows<ConfigurationForm>();
    m_form = forms.value(0);
    return m_form;
}

void TestConfigurationForm::controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("FrameSeriale") << "FrameSeriale" << QRect(120, 120, 5535, 855);
    QTest::newRow("Combo232") << "Combo232" << QRect(360, 360, 2175, 315);
    QTest::newRow("cmdOK") << "cmdOK" << QRect(1320, 1200, 1095, 615);
    QTest::newRow("CmdClose") << "CmdClose" << QRect(3240, 1200, 1095, 615);
    QTest::newRow("Image1") << "Image1" << QRect(120, 1920, 5535, 1275);
    QTest::newRow("Image2") << "Image2" << QRect(2040, 1920, 1620, 1320);
}

void TestConfigurationForm::controlsSitWhereDesigned() {
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    QVERIFY(openForm());
    QCOMPARE(m_form->windowTitle(), QString("Configuration"));
    // 5790 x 3360 twips gives 386 x 224 pixels, which is 15 twips per pixel (5790 / 15 = 386).
    QCOMPARE(twipsGeometry(*m_form).size(), QSize(5790, 3360));
    QCOMPARE(m_form->size(), QSize(386, 224));
    auto* w = m_form->findChild<QWidget*>(control);
    QVERIFY(w);
    QCOMPARE(twipsGeometry(*w), twips);
    // The pixel geometry is the twips geometry divided by TwipsPerPixel; for example Combo232 at
    // (360, 360, 2175, 315) twips becomes (24, 24, 145, 21) pixels at 15 twips per pixel.
    QCOMPARE(w->geometry(), QRect(twips.topLeft() / TwipsPerPixel, twips.size() / TwipsPerPixel));
}

void TestConfigurationForm::entriesNameTheirDevices() {
    // Only COM3 gets a stored device; the other nine entries fall back to deviceForPort.
    saveSetting("Ports", "COM3", "/dev/ttyUSB0");
    QVERIFY(openForm());
    QCOMPARE(combo()->count(), 10);
    QCOMPARE(combo()->toolTip(), QString("Select COM port"));
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(combo()->itemText(i), QStringLiteral("COM%1").arg(i + 1));
        QCOMPARE(combo()->itemData(i, Qt::ToolTipRole).toString(), deviceForPort(i + 1));
    }
    // The stored mapping must override the default for COM3, while COM1 keeps the default
    // /dev/ttyS0.
    QCOMPARE(combo()->itemData(2, Qt::ToolTipRole).toString(), QString("/dev/ttyUSB0"));
    QCOMPARE(combo()->itemData(0, Qt::ToolTipRole).toString(), QString("/dev/ttyS0"));
    // The buttons have pictures, not captions: their tooltips name them.
    QCOMPARE(m_form->findChild<QToolButton*>("cmdOK")->accessibleName(), QString("OK"));
    QCOMPARE(m_form->findChild<QToolButton*>("CmdClose")->accessibleName(), QString("Exit"));
    // MERIDALLO shows the maker's logo.
    QVERIFY(m_form->findChild<QLabel*>("Image1")->isVisibleTo(m_form));
    QVERIFY(!m_form->findChild<QLabel*>("Image2")->isVisibleTo(m_form));
}

void TestConfigurationForm::deviceBesideListShowsWhole_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short path") << "/dev/ttyUSB0" << false;
    QTest::newRow("adapter by its serial number")
        << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" << true;
}

// The device beside the list fits its place: a long path keeps its start and
// the end that tells adapters apart, and the whole path is still told.
void TestConfigurationForm::deviceBesideListShowsWhole() {
    QFETCH(QString, device);
    QFETCH(bool, shortened);
    saveSetting("Ports", "COM3", device);
    saveSetting("Settings", "Port", "3");
    QVERIFY(openForm());

    const auto* label = m_form->findChild<QLabel*>("LabelDevice");
    const QString shown = label->text();
    // The shown text, measured in the label's own font, must fit the label's contents rect; if it
    // does not, the shown text is printed with the failure.
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(),
             qPrintable(shown));
    QCOMPARE(shown != device, shortened);
    // A shortened path keeps the "/dev/" start and the last four characters, and the full path
    // stays in the tooltip and accessible name.
    QVERIFY(shown.startsWith("/dev/"));
    QVERIFY(shown.endsWith(device.right(4)));
    QCOMPARE(label->toolTip(), device);
    QCOMPARE(label->accessibleName(), device);

    // With no entry selected, the device label must become empty.
    combo()->setCurrentIndex(-1);
    QCOMPARE(label->text(), QString());
}

void TestConfigurationForm::storedPortChoosesEntry_data() {
    // A null string means the row writes no Port setting at all, which differs from the "empty"
    // row that stores an empty string.
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<int>("index");
    QTest::newRow("nothing stored") << QString() << -1;
    // Stored port n selects index n - 1; only whole numbers 1 to 10, blanks around them allowed,
    // select an entry, and every other value leaves none (-1).
    QTest::newRow("3") << "3" << 2;
    QTest::newRow("10") << "10" << 9;
    QTest::newRow("blanks around") << " 4 " << 3;
    QTest::newRow("0") << "0" << -1;
    QTest::newRow("11") << "11" << -1;
    QTest::newRow("negative") << "-2" << -1;
    QTest::newRow("fraction") << "2.5" << -1;
    QTest::newRow("text") << "COM2" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestConfigurationForm::storedPortChoosesEntry() {
    QFETCH(QString, stored);
    QFETCH(int, index);
    if (!stored.isNull())
        saveSetting("Settings", "Port", stored);
    QVERIFY(openForm());
    QCOMPARE(combo()->currentIndex(), index);
}

// With nothing stored no entry is selected, so OK reports port 0 in a critical box, stores
// nothing, keeps the form open and keeps the main window disabled.
void TestConfigurationForm::okWithoutEntryShowsPortZero() {
    QVERIFY(openForm());
    m_env->dialogs.expectMsg(Failure.arg(0));
    clickOk();
    QVERIFY(m_env->dialogs.scriptDone());
    const ScriptedDialogs::Shown box = m_env->dialogs.shown().first();
    QCOMPARE(box.style, MsgStyle::Critical);
    QCOMPARE(box.title, QString()); // the program's title
    QCOMPARE(box.informative, QString("Invalid port number 0"));
    QVERIFY(!hasSetting("Settings", "Port"));
    QVERIFY(m_form && m_form->isVisible());
    QVERIFY(!m_main->isEnabled());
}

void TestConfigurationForm::okOpensPortStoresItAndCloses_data() {
    QTest::addColumn<QString>("stored");
    // storedAfter is what Settings/Port must hold once OK has succeeded.
    QTest::addColumn<int>("chosen"); // 0: keep the preselected entry
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("stored 10 kept") << "10" << 0 << "10";
    QTest::newRow("another entry chosen") << "10" << 5 << "5";
    QTest::newRow("first choice") << QString() << 1 << "1";
}

void TestConfigurationForm::okOpensPortStoresItAndCloses() {
    QFETCH(QString, stored);
    QFETCH(int, chosen);
    QFETCH(QString, storedAfter);
    ControllerSim sim;
    // The simulator is mapped to the port that OK will use: the chosen entry, or the stored number
    // when nothing is chosen; for "first choice" stored is null and chosen is 1, so COM1.
    const int port = chosen ? chosen : stored.toInt();
    saveSetting("Ports", QStringLiteral("COM%1").arg(port), sim.devicePath());
    if (!stored.isNull())
        saveSetting("Settings", "Port", stored);
    QVERIFY(openForm());
    if (chosen)
        combo()->setCurrentIndex(chosen - 1);

    clickOk();
    QVERIFY(m_env->dialogs.shown().isEmpty());
    QCOMPARE(getSetting("Settings", "Port"), storedAfter);
    QVERIFY(openWindows<ConfigurationForm>().isEmpty());
    QVERIFY(m_main->isEnabled());
    // OK only opens and closes the port: the simulator must have received no bytes.
    QVERIFY(sim.receivedBytes().isEmpty());
    // Closed again and free for the next window.
    QSerialPort again(sim.devicePath());
    // If the form had left the device open, this second open would fail and its error string would
    // be shown.
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
}

void TestConfigurationForm::portHeldByAnotherProcessFails() {
    ControllerSim sim;
    saveSetting("Ports", "COM3", sim.devicePath());
    // Port 7 is stored but COM3 is chosen, so a successful OK would have to replace the stored 7
    // with 3.
    saveSetting("Settings", "Port", "7");
    QVERIFY(openForm());
    combo()->setCurrentIndex(2);
    {
        PortHolder holder(sim.devicePath());
        QVERIFY(holder.holding());
        m_env->dialogs.expectMsg(Failure.arg(3));
        clickOk();
        QVERIFY(m_env->dialogs.scriptDone());
        // The cause beneath the box: the device, and that another program has it.
        QCOMPARE(m_env->dialogs.shown().last().informative,
                 QStringLiteral("Port COM3 (%1) not available: the device is in use by another "
                                "program")
                     .arg(sim.devicePath()));
        QCOMPARE(getSetting("Settings", "Port"), QString("7"));
        QVERIFY(m_form && m_form->isVisible());
        // The selection survives the failure, so a second OK retries the same port.
        QCOMPARE(combo()->currentIndex(), 2);
        QVERIFY(!m_main->isEnabled());
    }
    // Once the other program lets go, the same window opens it.
    clickOk();
    QCOMPARE(getSetting("Settings", "Port"), QString("3"));
    QVERIFY(openWindows<ConfigurationForm>().isEmpty());
}

// A settings file that cannot be written: the port opens, but a number that
// cannot be stored is not taken as chosen.
void TestConfigurationForm::portThatCannotBeStoredFails() {
    ControllerSim sim;
    saveSetting("Ports", "COM3", sim.devicePath());
    saveSetting("Settings", "Port", "7");
    QVERIFY(openForm());
    combo()->setCurrentIndex(2);
    // From here on settings cannot be written; the port still opens, but because the number cannot
    // be stored OK must fail.
    setSettingsWritable(false);
    m_env->dialogs.expectMsg(Failure.arg(3));
    clickOk();
    QVERIFY(m_env->dialogs.scriptDone());
    QVERIFY(m_form && m_form->isVisible());
    QCOMPARE(getSetting("Settings", "Port"), QString("7"));
    // The file still holds the old number for the next start.
    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The settings file is read directly to confirm that its own line still reads Port=7.
    QVERIFY(file.readAll().split('\n').contains("Port=7"));
}

void TestConfigurationForm::leavingEnablesMainWindow_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Exit") << false;
    QTest::newRow("close box") << true;
}

void TestConfigurationForm::leavingEnablesMainWindow() {
    QFETCH(bool, closeBox);
    saveSetting("Settings", "Port", "2");
    // COM2 points at a path in the settings folder that does not exist, so OK fails with "the
    // device does not exist" and the main window stays disabled.
    saveSetting("Ports", "COM2", m_env->settingsFolder() + "/ttyMissing");
    QVERIFY(openForm());
    m_env->dialogs.expectMsg(Failure.arg(2));
    clickOk();
    QCOMPARE(m_env->dialogs.shown().last().informative,
             QStringLiteral("Port COM2 (%1/ttyMissing) not available: the device does not exist")
                 .arg(m_env->settingsFolder()));
    QVERIFY(!m_main->isEnabled());

    // close() returns true only when the form accepts the close event; Exit and the close box must
    // both re-enable the main window and leave Port at 2.
    if (closeBox)
        QVERIFY(m_form->close());
    else
        QTest::mouseClick(m_form->findChild<QToolButton*>("CmdClose"), Qt::LeftButton);
    QVERIFY(openWindows<ConfigurationForm>().isEmpty());
    QVERIFY(m_main->isEnabled());
    QCOMPARE(getSetting("Settings", "Port"), QString("2"));
    QVERIFY(m_env->dialogs.scriptDone());
}

QTEST_MAIN(TestConfigurationForm)
#include "tst_configurationform.moc"
