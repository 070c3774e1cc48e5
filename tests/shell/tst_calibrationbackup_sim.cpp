// The calibration backup read against the controller simulator, through the
// real serial layer: which windows are read and written in which order, at
// which speed, and what reaches the module-wide values; then one device job
// from "Device Program" on the main window through both dialogs.
#include "Applications.h"
#include "ControllerSim.h"
#include "Customers.h"
#include "Dialogs.h"
#include "JobSteps.h"
#include "MainForm.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace platform;
using shell::Applications;

namespace {

// Drives the Applications dialog against a ControllerSim, and in two tests goes through the main
// window's Device Program button instead. Each test checks three things: the request list the
// simulator logged, the scripted message boxes in env.dialogs, and the values left in mv(). init
// gives every test function and every data row a fresh Rig, so no answers, settings or module
// values carry over except where a test sets them. Expected request lists are built by joining the
// window-group constants below, so a wrong order shows up as a list difference in QCOMPARE.
const int Yes = MsgResult::Yes;
const int No = MsgResult::No;
const QString Question = QStringLiteral("Read the calibration parameters before updating?");
const QString BackupOk = QStringLiteral("Backup Calibration OK");

// Formats each number as "R" plus at least three zero-padded digits, so {0, 325} gives "R000" and
// "R325".
QStringList windows(std::initializer_list<int> numbers) {
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("R%1").arg(n, 3, 10, QLatin1Char('0'));
    return out;
}

// Groups of reads in the order they appear in the expected lists: the identification windows read
// for every customer, then windows only the KALDEN rows expect (pump, then process data), then the
// revision block.
const QStringList EveryCustomer = windows({319, 323, 325});
const QStringList KaldenPump = windows({320, 321, 322, 324});
const QStringList KaldenProcess = windows({326, 327, 328, 329, 335});
const QStringList Revisions = windows({400, 401, 402, 404, 406, 407});
const QStringList Probe = windows({0});
// The steps a KALDEN job ends with, even after No: a read of window 0, writes of 0 to windows 8
// and 0, and a read of window 108. window108 shows that a write to 108 can follow them.
const QStringList Closing{"R000", "W008=0", "W000=0", "R108"};

// The program's side of the line and a controller that knows every window
// the backup reads.
struct Rig {
    // Holds the program's settings, program folder and the scripted message boxes that cleanup
    // checks.
    TestEnvironment env;
    ControllerSim sim;

    Rig() {
        // COM1 is pointed at the simulator's device, so the real serial layer talks to it.
        saveSetting("Ports", "COM1", sim.devicePath());
        saveSetting("Settings", "ProgramFolder", env.programFolder());
        env.copyToProgramFolder(QStringLiteral(PROGRAM_FOLDER));
        // Six-digit product codes; in meridalloOrder they appear as the writes W502=111111,
        // W949=222222 and W506=333333.
        saveSetting("Codes", "UnlockCode", "111111");
        saveSetting("Codes", "Window949Code", "222222");
        saveSetting("Codes", "Window506Code", "333333");
        sim.setFraming(ControllerSim::Framing::Both);
        sim.setWindow(0, "1");
        // Calibration windows answer "C" plus their number, so the read of window 210 stores
        // "C210", which the tests find in CalibValues.
        for (int w : {201, 202, 203, 210, 211, 212, 213, 220, 221, 230, 231})
            sim.setWindow(w, "C" + QByteArray::number(w));
        // Identification and revision windows answer "I" plus their number, for example
        // RevPartNumber becomes "I319" and RevParamListing "I407".
        for (int w :
             {319, 320, 321, 322, 323, 324, 325, 327, 328, 329, 335, 400, 401, 402, 404, 406, 407})
            sim.setWindow(w, "I" + QByteArray::number(w));
        sim.setWindow(326, ""); // an empty answer keeps the member's earlier text
        // "000004" is the text that is left as it is; window108 shows that "000006" is written
        // back as "000004".
        sim.setWindow(108, "000004");
        // The starting value the tests compare against: 1 after a finished backup, 0 after No, and
        // 2 still after any failure.
        mv().BackupState = 2;
    }

    // What the controller was asked, as "R210" or "W509=1".
    QStringList requests() const {
        QStringList out;
        for (const ControllerSim::Request& r : sim.requests()) {
            // The window is padded to three digits and a write adds "=" and its data as Latin-1;
            // kind 'W', window 509 and data "1" give "W509=1".
            out << QStringLiteral("%1%2").arg(r.kind).arg(r.window, 3, 10, QLatin1Char('0')) +
                       (r.kind == 'W' ? "=" + QString::fromLatin1(r.data) : QString());
        }
        return out;
    }
    // True if any frame in the transcript did not arrive at the simulator's set speed;
    // kaldenByModel uses it to see a speed change.
    bool sentOffSpeed() const {
        for (const ControllerSim::Received& r : sim.transcript())
            if (!r.atSpeed)
                return true;
        return false;
    }
};

// Several options share the name Option1; only those visible within the dialog count, so hidden
// models cannot be chosen.
QList<QRadioButton*> shownOptions(QWidget& w) {
    QList<QRadioButton*> shown;
    for (QRadioButton* o : w.findChildren<QRadioButton*>("Option1"))
        if (o->isVisibleTo(&w))
            shown << o;
    return shown;
}

// Checks the first visible option whose text matches exactly. It returns false when none matches;
// runOk then aborts the run, and KaldenJobs rejects the dialog.
bool choose(QWidget& dialog, const QString& model) {
    for (QRadioButton* o : shownOptions(dialog))
        if (o->text() == model) {
            o->setChecked(true);
            return true;
        }
    return false;
}

// Pressing cmdOK is what starts the backup in every test.
void clickOk(QWidget& dialog) {
    dialog.findChild<QToolButton*>("cmdOK")->click();
}

// Device jobs from "Device Program" on the main window of the maker's
// edition: KALDEN in the customer dialog, then `model` in the applications
// dialog.
struct KaldenJobs {
    // Its customers step is set to the real customer dialog, so Device Program shows it modally.
    JobSteps steps;
    QString model;
    QStringList modals; // the windows shown modally, in order
    std::unique_ptr<shell::MainForm> main;

    explicit KaldenJobs(ScriptedDialogs& dialogs) {
        saveSetting("Settings", "Customer", "3030");
        steps.customers = shell::showCustomers;
        // Answers every modal dialog as a user would. In Customers it checks the first Option1,
        // and in any other dialog it checks the option named by model. It then presses OK and
        // returns the result the click left on the dialog. If no such model is shown, the dialog
        // is rejected without a click.
        dialogs.onModal([this](QDialog& d) {
            modals << d.objectName();
            if (d.objectName() == "Customers")
                d.findChild<QRadioButton*>("Option1")->setChecked(true);
            else if (!choose(d, model))
                return int(QDialog::Rejected);
            clickOk(d);
            return d.result();
        });
        // The main form is given these steps, so its Device Program button runs the customer step.
        main = std::make_unique<shell::MainForm>(steps);
        main->load();
        main->show();
    }
    // model must be set before the click, because the modal handler reads it when the applications
    // dialog comes up inside the click.
    void run(const QString& chosen) {
        model = chosen;
        main->findChild<QToolButton*>("CmdProg")->click();
    }
};

} // namespace

class TestCalibrationBackupSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void meridalloOrder_data();
    void meridalloOrder();
    void kaldenByModel_data();
    void kaldenByModel();
    void listCheckedBeforeAnythingIsSent_data();
    void listCheckedBeforeAnythingIsSent();
    void readingStopsEarly_data();
    void readingStopsEarly();
    void emptyListFile_data();
    void emptyListFile();
    void window108_data();
    void window108();
    void refusedFirstClosingProbeIsAnAnswer();
    void secondOkAfterPortFailureReadsOnce();
    void lostPort_data();
    void lostPort();
    void deviceProgramToCalibrationRead();
    void laterJobKeepsNothingOfAnEarlierController();

private:
    // Opens the dialog for the customer and presses OK on the model.
    Applications& runOk(const QString& customer, const QString& model);

    // Replaced in init and released in cleanup, so each test and data row starts with new settings
    // and a new simulator.
    std::unique_ptr<Rig> m_rig;
    // Kept so that tests can press OK again on the same dialog, as
    // secondOkAfterPortFailureReadsOnce does.
    std::unique_ptr<Applications> m_dialog;
};

// Qt calls this before each data row as well as before each test function.
void TestCalibrationBackupSim::init() {
    m_rig = std::make_unique<Rig>();
}

void TestCalibrationBackupSim::cleanup() {
    // The dialog is released first, before the rig whose simulator and settings it was run
    // against.
    m_dialog.reset();
    // Gone before the check, so that a failing test leaves nothing to the next.
    const bool scriptDone = m_rig->env.dialogs.scriptDone();
    m_rig.reset();
    // A QVERIFY in cleanup fails the test that just ran, so a box that was expected but not shown
    // counts against that test.
    QVERIFY2(scriptDone, "a scripted message box was not shown");
}

Applications& TestCalibrationBackupSim::runOk(const QString& customer, const QString& model) {
    // The customer code is set before load; the tests use 6472 for MERIDALLO and 1349 for KALDEN.
    mv().CurrentCustomer = customer;
    m_dialog = std::make_unique<Applications>();
    m_dialog->load();
    m_dialog->show();
    // qFatal ends the whole run, not just this test, when the model is not offered.
    if (!choose(*m_dialog, model))
        qFatal("no option %s", qPrintable(model));
    // The whole exchange with the simulator and every message box happen inside this click, so
    // callers compare the results as soon as it returns.
    clickOk(*m_dialog);
    return *m_dialog;
}

void TestCalibrationBackupSim::meridalloOrder_data() {
    QTest::addColumn<bool>("codes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("warned"); // the settings each warning names, in order

    // The two records of the list file written in meridalloOrder: "[509,1]" becomes W509=1 and
    // "210,CAL_A" becomes R210. The list has no closing record, so no W509=0 follows.
    const QStringList list{"W509=1", "R210"};
    // The unlock write, then the writes to 949 and 506, come before the list; 949 and 506 are
    // written again after it. MERIDALLO reads neither the KALDEN windows nor the closing steps.
    QTest::newRow("codes configured")
        << true
        << Probe + QStringList{"W502=111111", "W949=222222", "W506=333333"} + list +
               QStringList{"W949=222222", "W506=333333"} + EveryCustomer + Revisions
        << QStringList{};
    // Without codes all five code writes drop out. 949 and 506 would each have been written twice,
    // yet each missing setting is warned of only once, in the order 502, 949, 506.
    QTest::newRow("codes not configured: their writes skipped, each warned of once")
        << false << Probe + list + EveryCustomer + Revisions
        << QStringList{"UnlockCode", "Window949Code", "Window506Code"};
}

void TestCalibrationBackupSim::meridalloOrder() {
    QFETCH(bool, codes);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, warned);
    Rig& r = *m_rig;
    if (!codes)
        for (const char* key : {"UnlockCode", "Window949Code", "Window506Code"})
            deleteSetting("Codes", key);
    r.env.writeProgramFile("pump700.txt", "[509,1]\r\n210,CAL_A\r\n");
    r.env.dialogs.expectMsg(Question, Yes);
    // Paired by index with warned, so the first warning names UnlockCode and window 502.
    const QString window[] = {"502", "949", "506"};
    // One warning is scripted for each missing setting, naming the setting, the settings file path
    // and the window left unwritten; the boxes must come in this order.
    for (qsizetype i = 0; i < warned.size(); ++i)
        r.env.dialogs.expectMsg(
            QStringLiteral("The product code %1 is not configured: setting \"%1\" in section "
                           "\"Codes\" of %2 must hold six decimal digits.\nWindow %3 is not "
                           "written; the work goes on without it.")
                .arg(warned[i], settingsFilePath(), window[i]));
    r.env.dialogs.expectMsg(BackupOk);

    Applications& a = runOk("6472", "Pump 700");
    QCOMPARE(r.requests(), expected);
    // The last box, BackupOk, is shown in the Information style.
    QCOMPARE(r.env.dialogs.shown().last().style, MsgStyle::Information);
    QVERIFY(!a.isVisible());
    QCOMPARE(int(mv().BackupState), 1);
    // CalibLast is the index of the last stored record, here 0 for the single CAL_A.
    QCOMPARE(int(mv().CalibLast), 0);
    QCOMPARE(mv().CalibNames[0], QStringLiteral("CAL_A"));
    QCOMPARE(mv().CalibValues[0], QStringLiteral("C210"));
    QCOMPARE(mv().DeviceModel, QStringLiteral("Pump 700"));
    QCOMPARE(mv().SectionLines[0], QStringLiteral(",ID_WORD,"));
    QCOMPARE(mv().RevisionData.RevPartNumber, QStringLiteral("I319"));
    QCOMPARE(mv().RevisionData.RevParamListing, QStringLiteral("I407"));
}

void TestCalibrationBackupSim::kaldenByModel_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("offSpeed");
    QTest::addColumn<bool>("processData");

    // Pump 700 uses the shipped list, which opens window 509, reads 210 to 213 and closes 509
    // again.
    QTest::newRow("Pump 700: every window, closing writes")
        << "Pump 700" << 9600
        << Probe + QStringList{"W509=1", "R210", "R211", "R212", "R213", "W509=0"} + EveryCustomer +
               KaldenPump + KaldenProcess + Revisions + Closing
        << false << true;
    // MX40 reads 220 and 221 without a probe, skips the process windows, and its closing steps
    // shrink to reads of windows 0 and 108.
    QTest::newRow("MX40: no probe, no process data, windows 8 and 0 left alone")
        << "MX40" << 9600
        << windows({220, 221}) + EveryCustomer + KaldenPump + Revisions +
               QStringList{"R000", "R108"}
        << false << false;
    // With the simulator at 38400, two probes are logged. The closing probe, sent at 9600, is not
    // understood, so sentOffSpeed is true even though the job finishes.
    QTest::newRow("415 / 627 at 38400: two probes there, closing probe at 9600 unanswered")
        << "415 / 627" << 38400
        << Probe + Probe + windows({230, 231}) + EveryCustomer + KaldenPump + Revisions + Closing
        << true << false;
    // Here the simulator runs at 9600, so only one probe is logged. The attempt at the other speed
    // reaches the simulator off speed, which makes sentOffSpeed true.
    QTest::newRow("415 / 627 silent at 38400 falls back to 9600")
        << "415 / 627" << 9600
        << Probe + windows({230, 231}) + EveryCustomer + KaldenPump + Revisions + Closing << true
        << false;
}

void TestCalibrationBackupSim::kaldenByModel() {
    QFETCH(QString, model);
    QFETCH(int, baud);
    QFETCH(QStringList, expected);
    QFETCH(bool, offSpeed);
    QFETCH(bool, processData);
    Rig& r = *m_rig;
    r.sim.setBaudRate(baud);
    // Window 326 answers empty, so RevOperator keeps OLD326 in every row. RevLineBench becomes
    // I327 only in rows that read the process windows.
    mv().RevisionData.RevOperator = "OLD326";
    mv().RevisionData.RevLineBench = "OLD327";
    r.env.dialogs.expectMsg(Question, Yes);
    r.env.dialogs.expectMsg(BackupOk);

    runOk("1349", model);
    QCOMPARE(r.requests(), expected);
    QCOMPARE(r.sentOffSpeed(), offSpeed);
    QCOMPARE(int(mv().BackupState), 1);
    QCOMPARE(mv().RevisionData.RevPumpModel, QStringLiteral("I320"));
    QCOMPARE(mv().RevisionData.RevMechModLevel, QStringLiteral("I324"));
    QCOMPARE(mv().RevisionData.RevOperator, QStringLiteral("OLD326"));
    QCOMPARE(mv().RevisionData.RevLineBench, processData ? QStringLiteral("I327") : "OLD327");
}

void TestCalibrationBackupSim::listCheckedBeforeAnythingIsSent_data() {
    QTest::addColumn<QByteArray>("list"); // "folder", "loop": no file, that in its place
    QTest::addColumn<QString>("cause");   // beneath the box; %1: the list's path
    QTest::addColumn<QStringList>("expected");

    // Every row with a cause expects no requests at all.
    QTest::newRow("a quote left open")
        << QByteArray("[110,000001]\r\n[509,1]\r\n201,\"CAL_GAIN\r\n202,CAL_OFFSET\r\n"
                      "203,CAL_ZERO\r\n[509,0]\r\n")
        << "%1, line 3: a quote is not closed on the line.\n201,\"CAL_GAIN" << QStringList{};
    QTest::newRow("a line with one field")
        << QByteArray("[509,1]\r\n201\r\n202,CAL_OFFSET\r\n[509,0]\r\n")
        << "%1, line 2: the line holds one field; a record is a window and a name.\n201"
        << QStringList{};
    QTest::newRow("a write record of the wrong form")
        << QByteArray("[509,1\r\n201,CAL_GAIN\r\n[509,0]\r\n")
        << "%1, line 1: a write record is \"[window,value]\".\n[509,1" << QStringList{};
    QTest::newRow("a window number out of range")
        << QByteArray("[509,1]\r\n70000,CAL_GAIN\r\n[509,0]\r\n")
        << "%1, line 2: window 70000 is out of range: windows are 0 to 32767.\n70000,CAL_GAIN"
        << QStringList{};
    // The expected text for these two rows comes from the file system's own error messages.
    QTest::newRow("a folder in the list's place")
        << QByteArray("folder") << "%1 cannot be read: file to open is a directory"
        << QStringList{};
    QTest::newRow("a link to itself in the list's place")
        << QByteArray("loop") << "%1 cannot be read: Too many levels of symbolic links"
        << QStringList{};
    // The reading accepts a space inside the brackets, a leading plus sign, a quoted number with a
    // space and a hex number: &HCB reads window 203. All of them give the same requests as the
    // plain list.
    QTest::newRow("a good list in the forms the reading takes: read whole")
        << QByteArray("[ 509,1]\r\n+201,CAL_GAIN\r\n\" 202\",CAL_OFFSET\r\n&HCB,CAL_ZERO\r\n"
                      "[+509,0]\r\n")
        << ""
        << Probe + QStringList{"W509=1", "R201", "R202", "R203", "W509=0"} + EveryCustomer +
               KaldenPump + KaldenProcess + Revisions + Closing;
    // A write record's value is sent as written, "000001" and not 1. The quotes around CAL_GAIN
    // are not part of the stored name.
    QTest::newRow("a good list: read whole")
        << QByteArray("[110,000001]\r\n[509,1]\r\n201,\"CAL_GAIN\"\r\n202,CAL_OFFSET\r\n"
                      "203,CAL_ZERO\r\n[509,0]\r\n")
        << ""
        << Probe + QStringList{"W110=000001", "W509=1", "R201", "R202", "R203", "W509=0"} +
               EveryCustomer + KaldenPump + KaldenProcess + Revisions + Closing;
}

// A list that cannot be read whole is a missing list with the reason beneath
// it: not one byte reaches the line, not even the closing steps' probe.
void TestCalibrationBackupSim::listCheckedBeforeAnythingIsSent() {
    QFETCH(QByteArray, list);
    QFETCH(QString, cause);
    QFETCH(QStringList, expected);
    Rig& r = *m_rig;
    const QString path = r.env.programFolder() + "/pump700.txt";
    // These two rows replace the list file with a directory of the same name, or with a link
    // pointing at itself.
    if (list == "folder" || list == "loop") {
        QVERIFY(QFile::remove(path));
        QVERIFY(list == "folder" ? QDir(r.env.programFolder()).mkdir("pump700.txt")
                                 : QFile::link(path, path));
    } else {
        r.env.writeProgramFile("pump700.txt", list);
    }
    // A good list is met with the question and BackupOk. A bad one brings only the "not found"
    // box, and the question is never asked.
    if (cause.isEmpty()) {
        r.env.dialogs.expectMsg(Question, Yes);
        r.env.dialogs.expectMsg(BackupOk);
    } else {
        r.env.dialogs.expectMsg("File: " + path + " not found");
    }

    Applications& a = runOk("1349", "Pump 700");
    QCOMPARE(r.requests(), expected);
    // After a bad list the dialog stays open; after a good one it closes.
    QCOMPARE(a.isVisible(), !cause.isEmpty());
    if (cause.isEmpty()) {
        QCOMPARE(int(mv().BackupState), 1);
        QCOMPARE(mv().CalibNames[0], QStringLiteral("CAL_GAIN"));
        QCOMPARE(mv().CalibValues[2], QStringLiteral("C203"));
        return;
    }
    // The transcript holds every frame the simulator received, so an empty transcript means not
    // one byte was sent.
    QVERIFY(r.sim.transcript().isEmpty());
    const ScriptedDialogs::Shown& box = r.env.dialogs.shown().last();
    // The main text names only the missing file; the reason, with the list's path filled in, is in
    // the informative text.
    QCOMPARE(box.informative, cause.arg(path));
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.style, int(MsgStyle::OkOnly));
    QCOMPARE(int(mv().BackupState), 2);
}

void TestCalibrationBackupSim::readingStopsEarly_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("list"); // null: the shipped one
    QTest::addColumn<int>("emptyWindow");
    QTest::addColumn<int>("refusedWindow");
    QTest::addColumn<int>("silentWindow");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cause"); // beneath the message
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("lastName"); // stored at CalibLast all the same

    // Three reads between opening and closing window 509, so the rows can stop at any of them.
    const QByteArray opened = "[509,1]\r\n210,CAL_A\r\n211,CAL_B\r\n212,CAL_C\r\n[509,0]\r\n";
    const QString incomplete = QStringLiteral("Calibration reading incomplete.");
    // Reading stops at the empty CAL_B. W509=0 still goes out before the message, and CAL_C is
    // stored as the last name although it was never read.
    QTest::newRow("empty value: the closing write, then the message")
        << "Pump 700" << opened << 211 << 0 << 0 << 0
        << "Invalid Calibration Data. Parameter CAL_B is empty"
        << "" << Probe + QStringList{"W509=1", "R210", "R211", "W509=0"} << "CAL_C";
    QTest::newRow("listed window refused: the closing write, then the message")
        << "Pump 700" << opened << 0 << 211 << 0 << 0 << incomplete << ""
        << Probe + QStringList{"W509=1", "R210", "R211", "W509=0"} << "CAL_C";
    // Window 509 was already closed by the list, so no extra closing write follows the refused
    // R400.
    QTest::newRow("revision window refused: the list was closed before")
        << "Pump 700" << opened << 0 << 400 << 0 << 0 << incomplete << ""
        << Probe + QStringList{"W509=1", "R210", "R211", "R212", "W509=0"} + EveryCustomer +
               QStringList{"R400"}
        << "CAL_C";
    // The only write in the list, [509,0], is never reached, so no write goes out after the stop.
    QTest::newRow("nothing written before the stop: nothing written after it")
        << "Pump 700" << QByteArray("210,CAL_A\r\n211,CAL_B\r\n212,CAL_C\r\n[509,0]\r\n") << 0
        << 211 << 0 << 0 << incomplete << "" << Probe + QStringList{"R210", "R211"} << "CAL_C";
    // The silent window is asked four times before reading gives up. Only 509 was opened, so only
    // W509=0 follows.
    QTest::newRow("two groups, window 210 silent: the first closed, the second untouched")
        << "Pump 700"
        << QByteArray("[509,1]\r\n210,CAL_A\r\n[509,0]\r\n[510,1]\r\n211,CAL_B\r\n[510,0]\r\n") << 0
        << 0 << 210 << 0 << incomplete << ""
        << Probe + QStringList{"W509=1", "R210", "R210", "R210", "R210", "W509=0"} << "CAL_B";
    // 510 was never written before the stop, so only 509 gets its closing write.
    QTest::newRow("a window written before the stop closed, one never written left alone")
        << "Pump 700"
        << QByteArray("[509,1]\r\n210,CAL_A\r\n[510,1]\r\n211,CAL_B\r\n[510,0]\r\n[509,0]\r\n") << 0
        << 210 << 0 << 0 << incomplete << "" << Probe + QStringList{"W509=1", "R210", "W509=0"}
        << "CAL_B";
    // After the stop both closing writes go out in the order the list gives them: 509 first, then
    // 510.
    QTest::newRow("closing writes in the list's order, among later reads")
        << "Pump 700"
        << QByteArray("[509,1]\r\n[510,1]\r\n210,CAL_A\r\n[509,0]\r\n211,CAL_B\r\n[510,0]\r\n") << 0
        << 210 << 0 << 0 << incomplete << ""
        << Probe + QStringList{"W509=1", "W510=1", "R210", "W509=0", "W510=0"} << "CAL_B";
    // The closing value for 509 is its last write in the list, [509,0]. The [509,3] in between is
    // never sent.
    QTest::newRow("a window written twice: only the list's last write to it closes it")
        << "Pump 700"
        << QByteArray("[509,1]\r\n[509,2]\r\n210,CAL_A\r\n[509,3]\r\n211,CAL_B\r\n[509,0]\r\n"
                      "212,CAL_C\r\n")
        << 0 << 210 << 0 << 0 << incomplete << ""
        << Probe + QStringList{"W509=1", "W509=2", "R210", "W509=0"} << "CAL_C";
    // The stop at 211 leaves 509 already closed, so only 510 is written after it.
    QTest::newRow("a window whose last write went out before the stop: not written again")
        << "Pump 700"
        << QByteArray("[509,1]\r\n210,CAL_A\r\n[509,0]\r\n[510,1]\r\n211,CAL_B\r\n[510,0]\r\n") << 0
        << 211 << 0 << 0 << incomplete << ""
        << Probe + QStringList{"W509=1", "R210", "W509=0", "W510=1", "R211", "W510=0"} << "CAL_B";
    // Address 200 is set through mv().DeviceAddress. Nothing at all is sent, and the reason sits
    // beneath the message. CAL_VE_TRIM comes from the shipped MX40 list.
    QTest::newRow("an address no frame can carry: told, nothing sent")
        << "MX40" << QByteArray() << 0 << 0 << 0 << 200 << incomplete
        << "Device address 200 cannot be sent: the controller's address must be 0 to 127"
        << QStringList{} << "CAL_VE_TRIM";
}

void TestCalibrationBackupSim::readingStopsEarly() {
    QFETCH(QString, model);
    QFETCH(QByteArray, list);
    QFETCH(int, emptyWindow);
    QFETCH(int, refusedWindow);
    QFETCH(int, silentWindow);
    QFETCH(int, address);
    QFETCH(QString, message);
    QFETCH(QString, cause);
    QFETCH(QStringList, expected);
    QFETCH(QString, lastName);
    Rig& r = *m_rig;
    // Zero means not used in a row; window 0 is never the one these rows stop at.
    if (emptyWindow)
        r.sim.setWindow(emptyWindow, "");
    if (refusedWindow)
        r.sim.setRefusal(refusedWindow, '5');
    if (silentWindow)
        r.sim.setSilentWindow(silentWindow);
    mv().DeviceAddress = std::int16_t(address);
    // A null list keeps the shipped file from the program folder.
    if (!list.isNull())
        r.env.writeProgramFile("pump700.txt", list);
    r.env.dialogs.expectMsg(Question, Yes);
    r.env.dialogs.expectMsg(message);

    Applications& a = runOk("3030", model);
    // A reading that stops early ends in a Critical box, unlike the Information box of BackupOk.
    QCOMPARE(r.env.dialogs.shown().last().style, MsgStyle::Critical);
    QCOMPARE(r.env.dialogs.shown().last().informative, cause);
    QCOMPARE(r.requests(), expected);
    // Unlike a bad list, a stopped reading closes the dialog, but BackupState stays 2.
    QCOMPARE(int(mv().BackupState), 2);
    QVERIFY(!a.isVisible());
    // The names are stored whatever the reading achieved.
    QCOMPARE(mv().CalibNames[std::size_t(mv().CalibLast)], lastName);
}

void TestCalibrationBackupSim::emptyListFile_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QStringList>("expected");

    // MERIDALLO still makes the code writes and reads the identification, even though the list
    // holds no records.
    QTest::newRow("MERIDALLO: the identification is read")
        << "6472"
        << Probe +
               QStringList{"W502=111111", "W949=222222", "W506=333333", "W949=222222",
                           "W506=333333"} +
               EveryCustomer + Revisions;
    QTest::newRow("KALDEN: the identification is read, the closing steps still run")
        << "1349" << Probe + EveryCustomer + KaldenPump + KaldenProcess + Revisions + Closing;
}

// Yes with a list of no records still reads this controller's identification.
void TestCalibrationBackupSim::emptyListFile() {
    QFETCH(QString, customer);
    QFETCH(QStringList, expected);
    Rig& r = *m_rig;
    // The preset 7 and the EARLIER texts show that the empty list resets CalibLast to -1 and
    // overwrites the identification.
    mv().CalibLast = 7;
    mv().RevisionData.RevPartNumber = "EARLIER";
    mv().RevisionData.RevCrcParStructure = "EARLIER";
    r.env.dialogs.expectMsg(Question, Yes);
    r.env.dialogs.expectMsg(BackupOk);

    // Splitter Box is the model whose list holds no records.
    Applications& a = runOk(customer, "Splitter Box");
    QCOMPARE(r.requests(), expected);
    QCOMPARE(int(mv().CalibLast), -1);
    QCOMPARE(int(mv().BackupState), 1);
    QCOMPARE(mv().RevisionData.RevPartNumber, QStringLiteral("I319"));
    QCOMPARE(mv().RevisionData.RevCrcParStructure, QStringLiteral("I404"));
    QVERIFY(!a.isVisible());
}

void TestCalibrationBackupSim::window108_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("rewritten");
    // Only the exact text "000006" is rewritten; "0000060" has an extra digit and stays.
    QTest::newRow("000006 becomes 000004") << QByteArray("000006") << true;
    QTest::newRow("000004 stays") << QByteArray("000004") << false;
    QTest::newRow("any other text stays") << QByteArray("0000060") << false;
}

void TestCalibrationBackupSim::window108() {
    QFETCH(QByteArray, text);
    QFETCH(bool, rewritten);
    Rig& r = *m_rig;
    r.sim.setWindow(108, text);
    // With No, nothing is read and only the closing steps run. The rewrite of 108, when it
    // happens, is the last request.
    r.env.dialogs.expectMsg(Question, No);

    runOk("1349", "Pump 700");
    QCOMPARE(r.requests(), Closing + (rewritten ? QStringList{"W108=000004"} : QStringList{}));
    // No sets BackupState to 0, away from the 2 the rig starts with.
    QCOMPARE(int(mv().BackupState), 0);
}

void TestCalibrationBackupSim::refusedFirstClosingProbeIsAnAnswer() {
    Rig& r = *m_rig;
    // Window 0 refuses the first closing probe.
    r.sim.setRefusal(0, '2');
    r.env.dialogs.expectMsg(Question, No);
    r.env.dialogs.expectMsg("Unknown window:WIN 000"); // the write to window 0, with messages on

    runOk("1349", "Pump 700");
    // The refusal counts as an answer: the closing steps run once, unchanged, with no retry and no
    // change of speed.
    QCOMPARE(r.requests(), Closing);
    QVERIFY(!r.sentOffSpeed());
}

void TestCalibrationBackupSim::lostPort_data() {
    QTest::addColumn<int>("window"); // the last the controller hears
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("lost at the connection probe") << 0 << Probe;
    // The simulator goes quiet after R211, so no closing write for 509 is logged.
    QTest::newRow("lost during the reading")
        << 211 << Probe + QStringList{"W509=1", "R210", "R211"};
}

// A controller that vanishes is a port failure: the dialog's box, the dialog
// stays open, BackupState unchanged, no count-down to "CHECK CONNECTION".
void TestCalibrationBackupSim::lostPort() {
    QFETCH(int, window);
    QFETCH(QStringList, expected);
    Rig& r = *m_rig;
    // The simulator stops answering after the request for this window.
    r.sim.vanishAfterRequestOf(window);
    r.env.dialogs.expectMsg(Question, Yes);
    // The main text of the port box; what went wrong is in its informative text.
    r.env.dialogs.expectMsg(QStringLiteral("Port COM1 already open"));

    Applications& a = runOk("1349", "Pump 700");
    QCOMPARE(r.requests(), expected);
    // Exactly two boxes are shown: the question and the port box.
    QCOMPARE(r.env.dialogs.shown().size(), 2);
    QCOMPARE(r.env.dialogs.shown().last().style, MsgStyle::Critical);
    // Beneath the box: the port, its device and that the device went away.
    const QString cause = r.env.dialogs.shown().last().informative;
    // Only the start of the cause is fixed, because the rest describes how the device went away.
    QVERIFY2(cause.startsWith(
                 QStringLiteral("Connection lost on port COM1 (%1)").arg(r.sim.devicePath())),
             qPrintable(cause));
    QVERIFY(a.isVisible());
    QCOMPARE(int(mv().BackupState), 2);
    // The port label must not show "CHECK CONNECTION".
    QVERIFY(a.findChild<QLabel*>("SSComPort")->text() != QStringLiteral("CHECK CONNECTION"));
}

void TestCalibrationBackupSim::secondOkAfterPortFailureReadsOnce() {
    Rig& r = *m_rig;
    // COM1 now names a device that does not exist, so opening the port fails before anything is
    // sent.
    saveSetting("Ports", "COM1", r.env.programFolder() + "/no-such-device");
    r.env.dialogs.expectMsg(Question, Yes);
    r.env.dialogs.expectMsg("Port COM1 already open");

    Applications& a = runOk("6472", "Pump 700");
    QCOMPARE(r.env.dialogs.shown().last().style, MsgStyle::Critical);
    QCOMPARE(r.env.dialogs.shown().last().informative,
             QStringLiteral("Port COM1 (%1/no-such-device) not available: the device does not "
                            "exist")
                 .arg(r.env.programFolder()));
    QVERIFY(a.isVisible());
    QCOMPARE(int(mv().BackupState), 2);
    // OK stays enabled after the failure, so the same dialog can be tried again.
    QVERIFY(a.findChild<QWidget*>("cmdOK")->isEnabled());

    // With the port pointed back at the simulator, the second click asks the question again and
    // runs one whole backup.
    saveSetting("Ports", "COM1", r.sim.devicePath());
    r.env.dialogs.expectMsg(Question, Yes);
    r.env.dialogs.expectMsg(BackupOk);
    clickOk(a);
    // Each of these requests appears exactly once, so the failed first attempt sent nothing and
    // the second one did not read twice.
    QCOMPARE(r.requests().count("R210"), 1);
    QCOMPARE(r.requests().count("W509=1"), 1);
    // CalibLast 3 means four records were stored.
    QCOMPARE(int(mv().CalibLast), 3);
    QVERIFY(!a.isVisible());
}

void TestCalibrationBackupSim::deviceProgramToCalibrationRead() {
    Rig& r = *m_rig;
    KaldenJobs jobs(r.env.dialogs);
    r.env.dialogs.expectMsg(Question, Yes);
    r.env.dialogs.expectMsg(BackupOk);
    // The question and BackupOk are shown during the Applications dialog, which comes up inside
    // this click.
    jobs.run("Pump 700");

    // Exactly two modal dialogs are shown, in this order.
    QCOMPARE(jobs.modals, (QStringList{"Customers", "Applications"}));
    const QStringList expected = Probe +
                                 QStringList{"W509=1", "R210", "R211", "R212", "R213", "W509=0"} +
                                 EveryCustomer + KaldenPump + KaldenProcess + Revisions + Closing;
    QCOMPARE(r.requests(), expected);
    QCOMPARE(int(mv().BackupState), 1);
    QCOMPARE(mv().DeviceModel, QStringLiteral("Pump 700"));
    QCOMPARE(mv().CalibValues[3], QStringLiteral("C213"));
    // No bootloader check yet: the job ends at the main window with the edition restored.
    QCOMPARE(mv().CurrentCustomer, QStringLiteral("3030"));
}

// Each job works from its own controller: what an earlier job read is gone
// when the next one starts, and an empty list still reads the identification.
void TestCalibrationBackupSim::laterJobKeepsNothingOfAnEarlierController() {
    Rig& r = *m_rig;
    KaldenJobs jobs(r.env.dialogs);
    // Each job clears the log first, so its request list stands alone. It also checks straight
    // away that its own scripted boxes were all shown.
    const auto job = [&](const QString& model, int answer) {
        r.sim.clearRequests();
        r.env.dialogs.expectMsg(Question, answer);
        if (answer == Yes)
            r.env.dialogs.expectMsg(BackupOk);
        jobs.run(model);
        QVERIFY(r.env.dialogs.scriptDone());
    };

    // This time window 326 answers, so the first job stores an operator.
    r.sim.setWindow(326, "I326");
    job("Pump 700", Yes);
    QCOMPARE(mv().CalibValues[0], QStringLiteral("C210"));
    QCOMPARE(mv().RevisionData.RevOperator, QStringLiteral("I326"));

    // Another controller, which has no operator on record.
    for (int w : {319, 320, 321, 322, 323, 324, 325, 400, 401, 402, 404, 406, 407})
        r.sim.setWindow(w, "J" + QByteArray::number(w));
    r.sim.setWindow(326, "");
    job("Splitter Box", Yes);
    QCOMPARE(r.requests(),
             Probe + EveryCustomer + KaldenPump + KaldenProcess + Revisions + Closing);
    QCOMPARE(mv().RevisionData.RevPartNumber, QStringLiteral("J319"));
    QCOMPARE(mv().RevisionData.RevCrcParStructure, QStringLiteral("J404"));
    // The second job clears the I326 from the first. Compare kaldenByModel, where a preset value
    // survives an empty answer.
    QCOMPARE(mv().RevisionData.RevOperator, QString());
    QCOMPARE(int(mv().CalibLast), -1);
    QCOMPARE(mv().CalibValues[0], QString());

    // Even after No, with nothing read, the earlier job's identification and names are gone.
    job("Pump 700", No);
    QCOMPARE(int(mv().BackupState), 0);
    QCOMPARE(mv().RevisionData.RevPartNumber, QString());
    QCOMPARE(mv().RevisionData.RevPumpSerialNumber, QString());
    QCOMPARE(mv().CalibNames[0], QString());
}

// QTEST_MAIN creates the application and runs the slots. Because Q_OBJECT is in this .cpp file,
// its generated moc file is included below.
QTEST_MAIN(TestCalibrationBackupSim)
#include "tst_calibrationbackup_sim.moc"
