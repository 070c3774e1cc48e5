// The applications dialog on its own: the options config.cfg gives and the
// dialog's geometry, the messages for a missing or faulty installation, the
// paths of OK that end before or without the controller, and a controller
// that never answers (on the virtual clock: seven probes take 14 s of line).
#include "Applications.h"
#include "Clock.h"
#include "ComPanel.h"
#include "Dialogs.h"
#include "FakePort.h"
#include "ModuleValues.h"
#include "ProgramFolder.h"
#include "RuntimeError.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "VirtualClock.h"
#include "WindowProtocol.h"

#include <QFile>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace platform;
using shell::Applications;

namespace {

// Scripted answers to a message box, held as ints so they fit the data columns.
const int Yes = MsgResult::Yes;
const int No = MsgResult::No;
// The backup question OK asks; scripted answers are matched against this text.
const QString Question = QStringLiteral("Read the calibration parameters before updating?");

// A file as installed in PROGRAM_FOLDER; a missing one ends the whole run through qFatal instead
// of failing one row.
QByteArray shipped(const QString& name) {
    QFile f(QStringLiteral(PROGRAM_FOLDER "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(name));
    return f.readAll();
}

// A config file from the test data; a missing one ends the run the same way.
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(SHELL_TEST_DATA "/config/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(name));
    return f.readAll();
}

// A port on the virtual clock that notes the line speed of every request,
// and that cannot be opened at `refusedSpeed`.
class SpeedLoggingPort : public FakePort {
public:
    using FakePort::FakePort;
    // Notes the speed at the moment of each request, so speeds gets one entry per request.
    void output(const QByteArray& bytes) override {
        speeds << speed();
        FakePort::output(bytes);
    }
    // Only opening is refused, and only at refusedSpeed, with informative text "refused"; closing
    // always goes through.
    void setPortOpen(bool open) override {
        if (open && speed() == refusedSpeed)
            throw RuntimeError(ErrorKind::PortUnavailable, QStringLiteral("refused"));
        FakePort::setPortOpen(open);
    }
    // The text before the first comma of the port settings, or all of it when there is no comma.
    QString speed() const { return settings().section(QLatin1Char(','), 0, 0); }
    QStringList speeds;
    QString refusedSpeed;
};

// The product codes of an installation.
void configureCodes() {
    // Three product codes saved under "Codes"; only mostReadRecordsAreRead calls this, before it
    // opens the dialog.
    saveSetting("Codes", "UnlockCode", "111111");
    saveSetting("Codes", "Window949Code", "222222");
    saveSetting("Codes", "Window506Code", "333333");
}

// A controller on the fake port: every read gives "1", every write is taken.
void answerEverything(FakePort& port) {
    // Byte 5 set to '1' marks a write, which gets the fixed acknowledgement; any other frame is a
    // read, answered with its bytes 2..4 echoed, then "0", then the data "1".
    port.onOutput([&port](const QByteArray& frame) {
        const bool write = frame.at(5) == '1';
        port.arrive(write ? QByteArray("\x02\x80\x06\x03"
                                       "00")
                          : QByteArray("\x02\x80") + frame.mid(2, 3) +
                                "01\x03"
                                "00");
    });
}

// A probe in either framing.
QList<QByteArray> readFramesOfWindow0() {
    // Builds the window 0 read frame once with HalvornMode off and once with it on, then puts the
    // flag back so mv() is left as it was found.
    const bool halvorn = mv().HalvornMode;
    mv().HalvornMode = false;
    const QByteArray standard = BuildReadFrame(0);
    mv().HalvornMode = true;
    const QByteArray other = BuildReadFrame(0);
    mv().HalvornMode = halvorn;
    return {standard, other};
}

// Several buttons share the name "Option1"; only those visible relative to the dialog count, so
// buttons the config did not fill are left out.
QList<QRadioButton*> shownOptions(Applications& a) {
    QList<QRadioButton*> shown;
    for (QRadioButton* o : a.findChildren<QRadioButton*>("Option1"))
        if (o->isVisibleTo(&a))
            shown << o;
    return shown;
}

} // namespace

class TestApplications : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void programFolder();
    void options_data();
    void options();
    void installationFaults_data();
    void installationFaults();
    void okWithoutController_data();
    void okWithoutController();
    void mostReadRecordsAreRead();
    void silentController_data();
    void silentController();
    void closingStepsCannotReopenFast();
    void secondOkAfterCompleteReading_data();
    void secondOkAfterCompleteReading();

private:
    // The dialog with its port on the virtual clock, loaded and shown.
    Applications& open(const QString& customer);
    void choose(const QString& model);
    void clickOk();

    // Rebuilt for every test; reset in cleanup only after the dialog is gone.
    std::optional<TestEnvironment> m_env;
    VirtualClock m_clock;
    // Points into the port owned by m_dialog; valid only while that dialog exists.
    SpeedLoggingPort* m_port = nullptr;
    std::unique_ptr<Applications> m_dialog;
};

// The virtual clock goes in before anything runs on it. BackupState starts at 2, the value the
// rows expect whenever a click decides nothing.
void TestApplications::init() {
    m_env.emplace();
    setClock(&m_clock);
    saveSetting("Settings", "ProgramFolder", m_env->programFolder());
    for (const char* name : {"config.cfg", "pump700.txt", "mx40.txt", "p415.txt", "splitter.txt"})
        m_env->writeProgramFile(name, shipped(name));
    mv().BackupState = 2;
}

void TestApplications::cleanup() {
    // The dialog and the port it owns go first, while the virtual clock is still installed.
    m_dialog.reset();
    setClock(nullptr);
    // Fails the test that just ran if an expected message box was never shown.
    QVERIFY2(m_env->dialogs.scriptDone(), "a scripted message box was not shown");
    m_env.reset();
}

// The customer is set before load(), which reads the config for it. The port is created closed,
// then handed to the dialog, and m_port keeps a pointer to it.
Applications& TestApplications::open(const QString& customer) {
    mv().CurrentCustomer = customer;
    auto port = std::make_unique<SpeedLoggingPort>(m_clock);
    m_port = port.get();
    m_port->setPortOpen(false); // as a port is before the dialog opens it
    m_dialog = std::make_unique<Applications>(nullptr, std::move(port));
    m_dialog->load();
    m_dialog->show();
    return *m_dialog;
}

// Checks the visible option whose caption equals model; if there is none, QFAIL reports it.
void TestApplications::choose(const QString& model) {
    for (QRadioButton* o : shownOptions(*m_dialog))
        if (o->text() == model)
            return o->setChecked(true);
    QFAIL(qPrintable("no option " + model));
}

void TestApplications::clickOk() {
    m_dialog->findChild<QToolButton*>("cmdOK")->click();
}

// The setting decides the folder; a trailing slash on it does not double in built paths; with no
// setting, the application's directory is used.
void TestApplications::programFolder() {
    QCOMPARE(platform::programFolder(), m_env->programFolder());
    saveSetting("Settings", "ProgramFolder", m_env->programFolder() + "/");
    QCOMPARE(platform::programFilePath("config.cfg"), m_env->programFolder() + "/config.cfg");
    deleteSetting("Settings", "ProgramFolder");
    QCOMPARE(platform::programFolder(), QCoreApplication::applicationDirPath());
}

// Sizes are in twips. Each extra option moves everything below it down by 360: three options
// against one puts OK at 1920 instead of 1200, 720 lower, but the dialog only 680 higher (4835
// against 4155). Two options give 1560 and 4495.
void TestApplications::options_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("okTop");
    QTest::addColumn<QString>("headerCount");
    QTest::addColumn<QStringList>("entrySections");

    QTest::newRow("three entries: 680 higher, everything below 720 lower")
        << fixture("three-entries.cfg") << "1349" << QStringList{"Pump 700", "MX40", "415 / 627"}
        << 4835 << 1920 << "2" << QStringList{"TAGS_FULL", "TAGS_FULL", "TAGS_KEYED"};
    QTest::newRow("one entry: nothing moves")
        << fixture("one-entry.cfg") << "6472" << QStringList{"Pump 700"} << 4155 << 1200 << "0"
        << QStringList{"TAGS_SHORT"};
    // The header count is "3" and four entry sections are stored, the last two empty, but only two
    // options are offered.
    QTest::newRow("shipped file, MERIDALLO of four possible")
        << shipped("config.cfg") << "6472" << QStringList{"Pump 700", "Splitter Box"} << 4495
        << 1560 << "3" << QStringList{"TAGS_SHORT", "TAGS_SHORT", "", ""};
    // LF line ends must give exactly what CR LF gives.
    QTest::newRow("shipped file with LF line ends")
        << shipped("config.cfg").replace("\r\n", "\n") << "6472"
        << QStringList{"Pump 700", "Splitter Box"} << 4495 << 1560 << "3"
        << QStringList{"TAGS_SHORT", "TAGS_SHORT", "", ""};
}

void TestApplications::options() {
    QFETCH(QByteArray, config);
    QFETCH(QString, customer);
    QFETCH(QStringList, captions);
    QFETCH(int, height);
    QFETCH(int, okTop);
    QFETCH(QString, headerCount);
    QFETCH(QStringList, entrySections);
    m_env->writeProgramFile("config.cfg", config);

    Applications& a = open(customer);
    QCOMPARE(a.windowTitle(), QStringLiteral("Applications"));
    const QList<QRadioButton*> options = shownOptions(a);
    QCOMPARE(options.size(), captions.size());
    for (int j = 1; j <= options.size(); ++j) {
        QCOMPARE(options[j - 1]->text(), captions[j - 1]);
        // Option j sits at (360, 360·j), 5000 by 255 twips, and starts unchecked.
        QCOMPARE(twipsGeometry(*options[j - 1]), QRect(360, 360 * j, 5000, 255));
        QVERIFY(!options[j - 1]->isChecked());
    }
    QCOMPARE(twipsGeometry(a).size(), QSize(6510, height));
    QCOMPARE(twipsGeometry(*a.findChild<QWidget*>("cmdOK")).topLeft(), QPoint(2640, okTop));
    // The port panel sits 720 below OK; the two pictures sit side by side 1560 below it, at 120
    // and 2280.
    QCOMPARE(twipsGeometry(*a.findChild<QWidget*>("SSComPort")).topLeft(),
             QPoint(120, okTop + 720));
    QCOMPARE(twipsGeometry(*a.findChild<QWidget*>("Image1")).topLeft(), QPoint(120, okTop + 1560));
    QCOMPARE(twipsGeometry(*a.findChild<QWidget*>("Image2")).topLeft(), QPoint(2280, okTop + 1560));
    QCOMPARE(mv().HeaderCount, headerCount);
    QCOMPARE(mv().EntrySections, entrySections);
    for (const char* hidden : {"RichTextBox1", "cbWin", "cbParam", "LabelComm", "ProgressBarComm"})
        QVERIFY2(!a.findChild<QWidget*>(hidden)->isVisibleTo(&a), hidden);
    // The first option leads the tab order, OK follows the last.
    QCOMPARE(options.last()->nextInFocusChain(), a.findChild<QWidget*>("cmdOK"));
}

void TestApplications::installationFaults_data() {
    // A null array means the file is removed; an empty array would be written as an empty file.
    QTest::addColumn<QByteArray>("config"); // null: no config.cfg
    QTest::addColumn<QString>("message");   // %1: the file's path
    QTest::addColumn<int>("style");

    // A missing file is reported with style 0; a file that cannot be used, with style 16.
    QTest::newRow("config.cfg missing") << QByteArray() << "File: %1 not found" << 0;
    QTest::newRow("more entries than the header allows")
        << fixture("too-many-entries.cfg")
        << "File: %1 cannot be used: the customer's section holds more than 2 device entries "
           "(the count after [HEADER] is 1)."
        << 16;
    QTest::newRow("an entry section missing")
        << fixture("entry-section-missing.cfg")
        << "File: %1 cannot be used: the entry section [TAGS] of the model \"A\" is missing." << 16;
}

void TestApplications::installationFaults() {
    QFETCH(QByteArray, config);
    QFETCH(QString, message);
    QFETCH(int, style);
    const QString path = m_env->programFolder() + "/config.cfg";
    if (config.isNull())
        QFile::remove(path);
    else
        m_env->writeProgramFile("config.cfg", config);
    // Expected before open(), because load() shows the message.
    m_env->dialogs.expectMsg(message.arg(path));

    Applications& a = open("1349");
    QCOMPARE(m_env->dialogs.shown().last().style, style);
    QCOMPARE(m_env->dialogs.shown().last().title, QStringLiteral("Error"));
    QVERIFY(shownOptions(a).isEmpty());
    QVERIFY(mv().EntrySections.isEmpty());

    // Nothing to choose: OK says so and changes nothing.
    m_env->dialogs.expectMsg("Select a device model");
    clickOk();
    QVERIFY(a.isVisible());
    QCOMPARE(int(mv().BackupState), 2);
}

void TestApplications::okWithoutController_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("list"); // null: the shipped one
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("answer"); // to the backup question, 0: not asked
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("backupState");
    QTest::addColumn<int>("calibLast");

    QTest::newRow("no model chosen")
        << "6472"
        << "" << QByteArray() << QStringList{"Select a device model"} << 0 << false << 2 << 0;
    // "-" is the marker that deletes pump700.txt; a null array keeps the shipped list.
    QTest::newRow("window list file missing")
        << "6472"
        << "Pump 700" << QByteArray("-") << QStringList{"File: %1/pump700.txt not found"} << 0
        << false << 2 << 0;
    // i runs from 0 to 1001 inclusive, so 1002 read records, one more than the 1001 allowed.
    QByteArray tooMany;
    for (int i = 0; i <= 1001; ++i)
        tooMany += "210,P" + QByteArray::number(i) + "\r\n";
    QTest::newRow("1002 read records refused before anything is sent")
        << "6472"
        << "Pump 700" << tooMany
        << QStringList{"File: %1/pump700.txt lists 1002 windows to read; at most 1001 can be "
                       "backed "
                       "up. Nothing was sent to the controller."}
        << 0 << false << 2 << 0;
    // Declining closes the dialog with BackupState 0, and no byte is sent.
    QTest::newRow("backup declined")
        << "6472"
        << "Pump 700" << QByteArray() << QStringList{} << No << true << 0 << 0;
}

void TestApplications::okWithoutController() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QByteArray, list);
    QFETCH(QStringList, messages);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(int, backupState);
    QFETCH(int, calibLast);
    if (list == "-")
        QFile::remove(m_env->programFolder() + "/pump700.txt");
    else if (!list.isNull())
        m_env->writeProgramFile("pump700.txt", list);
    // An answer of 0 means the question must not appear, so none is scripted.
    if (answer != 0)
        m_env->dialogs.expectMsg(Question, answer);
    // m is a copy, so replace() leaves messages untouched.
    for (QString m : messages)
        m_env->dialogs.expectMsg(m.replace("%1", m_env->programFolder()));

    Applications& a = open(customer);
    if (!model.isEmpty())
        choose(model);
    clickOk();
    QCOMPARE(a.isVisible(), !closes);
    QCOMPARE(int(mv().BackupState), backupState);
    QCOMPARE(int(mv().CalibLast), calibLast);
    // None of these paths may send a single byte.
    QVERIFY(m_port->sent().isEmpty());
    QVERIFY(a.findChild<QWidget*>("cmdOK")->isEnabled());
}

void TestApplications::mostReadRecordsAreRead() {
    // Exactly 1001 read records, the most allowed; every read is answered "1", so they fill
    // indices 0..1000 and CalibLast ends at 1000 with the name P1000.
    QByteArray list = "[509,1]\r\n";
    for (int i = 0; i < 1001; ++i)
        list += "210,P" + QByteArray::number(i) + "\r\n";
    m_env->writeProgramFile("pump700.txt", list);
    m_env->dialogs.expectMsg(Question, Yes);
    m_env->dialogs.expectMsg("Backup Calibration OK");
    configureCodes();

    open("6472");
    // Installed after open(), because open() creates the port.
    answerEverything(*m_port);
    choose("Pump 700");
    clickOk();
    QCOMPARE(int(mv().BackupState), 1);
    QCOMPARE(int(mv().CalibLast), 1000);
    QCOMPARE(mv().CalibNames[1000], QStringLiteral("P1000"));
    QCOMPARE(mv().CalibValues[1000], QStringLiteral("1"));
}

void TestApplications::silentController_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("probeSpeeds"); // one per probe (four requests each)
    QTest::addColumn<int>("backupState");

    const QStringList seven9600(7, "9600");
    QTest::newRow("backup read: seven probes at 9600") << "6472"
                                                       << "Pump 700" << Yes << seven9600 << 2;
    // The list is empty, yet the same seven probes are sent.
    QTest::newRow("empty list: the controller is still looked for")
        << "6472"
        << "Splitter Box" << Yes << seven9600 << 2;
    // Eight probes: 32 requests.
    QTest::newRow("415 / 627: one at 38400, then seven at 9600")
        << "3030"
        << "415 / 627" << Yes << (QStringList{"38400"} + seven9600) << 2;
    // Answering No leads into the closing steps; their probes alternate speed and leave
    // BackupState 0.
    QTest::newRow("KALDEN's closing steps: one at 9600, seven alternating")
        << "1349"
        << "Pump 700" << No
        << QStringList{"9600", "38400", "9600", "38400", "9600", "38400", "9600", "38400"} << 0;
}

void TestApplications::silentController() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(int, answer);
    QFETCH(QStringList, probeSpeeds);
    QFETCH(int, backupState);
    m_env->dialogs.expectMsg(Question, answer);

    Applications& a = open(customer);
    choose(model);
    QList<int> bar;
    bool okEnabled = true;
    auto* progress = a.findChild<QProgressBar*>("ProgressBarComm");
    // At every step of the bar, the value is recorded, the OK state sampled, and a close
    // attempted; the dialog must stay visible.
    connect(progress, &QProgressBar::valueChanged, this, [&](int value) {
        bar << value;
        okEnabled = okEnabled && a.findChild<QWidget*>("cmdOK")->isEnabled();
        a.reject(); // the close box does nothing while OK runs
        QVERIFY(a.isVisible());
    });
    double closedAt = 0;
    connect(&a, &QDialog::finished, this, [&] { closedAt = m_clock.now(); });
    clickOk();

    // Eight steps counting down, one per probe.
    QCOMPARE(bar, (QList<int>{7, 6, 5, 4, 3, 2, 1, 0}));
    QVERIFY(!okEnabled);
    QStringList speeds;
    // Each probe is four requests, so the speed at indices 0, 4, 8, … is the speed of each probe:
    // 32 requests give 8 speeds.
    for (int i = 0; i < m_port->speeds.size(); i += 4)
        speeds << m_port->speeds[i];
    QCOMPARE(speeds, probeSpeeds);
    QCOMPARE(m_port->sent().size(), 4 * probeSpeeds.size());
    // Every frame sent is a read of window 0, in one framing or the other.
    const QList<QByteArray> probeFrames = readFramesOfWindow0();
    for (const FakePort::Sent& s : m_port->sent())
        QVERIFY(probeFrames.contains(s.bytes));
    auto* panel = a.findChild<QLabel*>("SSComPort");
    QCOMPARE(panel->text(), QStringLiteral("CHECK CONNECTION"));
    QVERIFY(panel->font().bold());
    QVERIFY(!progress->isVisibleTo(&a));
    QVERIFY(!a.isVisible());
    // The last request waits its half second for a reply, then the caption stays 3 s.
    QCOMPARE(qRound((closedAt - m_port->sent().last().time) * 100), 350);
    QCOMPARE(int(mv().BackupState), backupState);
}

// Before the closing steps' count-down has begun, a port that cannot be
// reopened at 38400 ends the Click with the port message, the dialog open.
void TestApplications::closingStepsCannotReopenFast() {
    // The No answer leads into the closing steps; refusing 38400 makes them end with the port
    // message.
    m_env->dialogs.expectMsg(Question, No);
    m_env->dialogs.expectMsg("Port COM1 already open");

    Applications& a = open("1349");
    m_port->refusedSpeed = "38400";
    choose("Pump 700");
    clickOk();
    QCOMPARE(m_env->dialogs.shown().last().style, MsgStyle::Critical);
    QCOMPARE(m_env->dialogs.shown().last().informative, QStringLiteral("refused"));
    // Only the four requests of one probe at 9600 are sent before the refusal.
    QCOMPARE(m_port->speeds, QStringList(4, "9600"));
    QVERIFY(!a.findChild<QProgressBar*>("ProgressBarComm")->isVisibleTo(&a));
    QVERIFY(a.isVisible());
    QCOMPARE(int(mv().BackupState), 0);
}

void TestApplications::secondOkAfterCompleteReading_data() {
    QTest::addColumn<int>("answer");           // to the second backup question
    QTest::addColumn<QString>("window211");    // "silent", "empty" or "" (answers "1")
    QTest::addColumn<QStringList>("messages"); // after the second question
    QTest::addColumn<int>("backupState");

    QTest::newRow("second reading complete")
        << Yes << "" << QStringList{"Backup Calibration OK"} << 1;
    QTest::newRow("second reading incomplete: undecided, no success message")
        << Yes << "silent" << QStringList{"Calibration reading incomplete."} << 2;
    QTest::newRow("second reading meets an empty value: undecided")
        << Yes << "empty"
        << QStringList{"Invalid Calibration Data. Parameter CAL_PRESS_GAIN is empty"} << 2;
    QTest::newRow("second OK declines the backup") << No << "" << QStringList{} << 0;
}

// A first reading completes, but the closing steps cannot reopen the port:
// the dialog stays open with BackupState 1. A second OK starts a new reading,
// and only that reading's own outcome counts.
void TestApplications::secondOkAfterCompleteReading() {
    QFETCH(int, answer);
    QFETCH(QString, window211);
    QFETCH(QStringList, messages);
    QFETCH(int, backupState);
    m_env->dialogs.expectMsg(Question, Yes);
    m_env->dialogs.expectMsg("Backup Calibration OK");
    m_env->dialogs.expectMsg("Port COM1 already open");

    Applications& a = open("1349");
    // State shared by the handler and the test body. On pass 1, a read of window 407 sets closing,
    // and from then on window 000 probes go unanswered; pass 2 uses window211 to make window 211
    // silent or empty.
    int pass = 1;
    bool closing = false; // the first closing probe goes unanswered
    m_port->onOutput([&](const QByteArray& frame) {
        m_port->speeds << m_port->speed();
        const QByteArray window = frame.mid(2, 3);
        if (frame.at(5) == '1')
            return m_port->arrive("\x02\x80\x06\x03"
                                  "00");
        if (window == "000" && closing)
            return;
        if (window == "407" && pass == 1)
            closing = true;
        if (window == "211" && pass == 2 && window211 == "silent")
            return;
        // On pass 2, "empty" answers window 211 with no data; every other read gets "1".
        const QByteArray data = window == "211" && pass == 2 && window211 == "empty" ? "" : "1";
        m_port->arrive("\x02\x80" + window + "0" + data + "\x03" + "00");
    });
    // Refusing 38400 ends the first click with the port message, the dialog open and BackupState
    // 1.
    m_port->refusedSpeed = "38400";
    choose("Pump 700");
    clickOk();
    QVERIFY(m_env->dialogs.scriptDone());
    QVERIFY(a.isVisible());
    QCOMPARE(int(mv().BackupState), 1);

    // Window 000 probes are answered again, and window 211 now follows the row's window211.
    pass = 2;
    closing = false;
    m_env->dialogs.expectMsg(Question, answer);
    for (const QString& m : messages)
        m_env->dialogs.expectMsg(m);
    clickOk();
    QVERIFY(m_env->dialogs.scriptDone());
    QCOMPARE(int(mv().BackupState), backupState);
    // Every row ends with the second click closing the dialog.
    QVERIFY(!a.isVisible());
}

QTEST_MAIN(TestApplications)
#include "tst_applications.moc"
