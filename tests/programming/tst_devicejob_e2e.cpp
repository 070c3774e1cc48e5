// One device job from "Device Program" on the main window to the programming
// window, with the program's own windows wired as the program wires them: the
// operator clicks through the customer and applications dialogs over the
// shipped config.cfg and window lists, the calibration is read from the
// simulated controller's application and its bootloader is found, all through
// the real serial layer, and the programming window opens over the real
// Tessaro control; a run there programs the simulated controller, whose
// memories are compared byte for byte with what the listings hold, and the
// whole upgrade writes the calibration read back through the calibration
// window. Long pauses shrink; waits on the line are real.
#include "Applications.h"
#include "BootOpsFixture.h"
#include "BootTypeForm.h"
#include "CheckOnSim.h"
#include "Customers.h"
#include "Dialogs.h"
#include "JobWindows.h"
#include "ListingBox.h"
#include "MainForm.h"
#include "ModificationPassword.h"
#include "ModuleValues.h"
#include "PortFree.h"
#include "ProgramFolder.h"
#include "ProgramFormNEW.h"
#include "ProgrammingLimits.h"
#include "RegisteredTessaro.h"
#include "SRecords.h"
#include "Settings.h"
#include "ShortPauseClock.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <optional>

using namespace programming;
namespace MsgResult = platform::MsgResult;

namespace {

const QString Question = QStringLiteral("Read the calibration parameters before updating?");
const QString BackupOk = QStringLiteral("Backup Calibration OK");
// Test values standing for the product codes of an installation.
const QString TestUnlockCode = QStringLiteral("314159");
const QString Test949Code = QStringLiteral("161803");
const QString Test506Code = QStringLiteral("271828");
// The modification password of the installation, and the level the operator sets.
const QString TestPassword = QStringLiteral("Kv7#q");
const QString NewLevel = QStringLiteral("HW7");
constexpr int TestPasswordIterations = 1000;

// The parameter listing of the upgrade: the values the EEPROM image starts
// from, the four calibration records of the window list, and the 46 header
// words of the full identification layout behind their shared tag.
const QList<ParameterRecord> Parameters = {{2, "VREF", 1234},
                                           {2, "VE", 500},
                                           {4, "crc_fp", 6699},
                                           {2, "CAL_PRESS_OFFSET", 0},
                                           {2, "CAL_PRESS_GAIN", 0},
                                           {2, "CAL_FLOW_OFFSET", 0},
                                           {2, "CAL_FLOW_GAIN", 0}};
constexpr int IdentificationWords = 46;
// The calibration windows 210 to 213 of the upgrade: numbers the listing can hold.
const QList<QByteArray> UpgradeCalibration{"101", "-202", "303", "4040"};
const QString WordTag = QStringLiteral("ID_WORD");

// The upgrade's listing; `lastSeparator` stands before the tag of the last
// word (a listing edited by hand may hold a blank there, which the parameter
// control reads past), and the words stand behind `tag`, each holding `old`.
QByteArray upgradeListing(const QByteArray& lastSeparator = ",", const QString& tag = WordTag,
                          const QByteArray& old = "8224") {
    QByteArray text = listingText(Parameters);
    for (int w = 1; w <= IdentificationWords; ++w)
        text += "2" + (w < IdentificationWords ? QByteArray(",") : lastSeparator) +
                tag.toLatin1() + "," + old + "\r\n";
    return text;
}

// The header words of a text, two characters each.
QList<ParameterRecord> headerWords(const QString& text) {
    QList<ParameterRecord> words;
    for (qsizetype k = 0; k + 1 < text.size(); k += 2)
        words.append({2, WordTag, text[k].unicode() * 256 + text[k + 1].unicode()});
    return words;
}

// The words a listing's text holds behind the tag, in order.
QList<int> wordsIn(const QString& text) {
    QList<int> values;
    const QString tag = "," + WordTag + ",";
    for (const QString& line : text.split("\r\n"))
        if (const qsizetype at = line.indexOf(tag); at >= 0)
            values << line.mid(at + tag.size()).toInt();
    return values;
}

srec::Memory eepromAt(const QByteArray& bytes) {
    srec::Memory memory;
    for (qsizetype k = 0; k < bytes.size(); ++k)
        memory[0xB600 + quint32(k)] = quint8(bytes[k]);
    return memory;
}

// What the operator sees on the check's window while its result is shown.
class ResultWatchingClock : public ShortPauseClock {
public:
    QWidget* mainForm = nullptr;
    QStringList seen;

    void sleepMs(int ms) override {
        if (ms == programminglimits::ResultDisplayMs && mainForm)
            if (const auto* form = mainForm->findChild<BootTypeForm*>(); form && form->isVisible())
                seen << form->findChild<QLabel*>("SSBootType")->text() + " | " +
                            form->findChild<QLabel*>("SSComPort")->text();
        ShortPauseClock::sleepMs(ms);
    }
};

QStringList requestList(const QList<ControllerSim::Request>& requests) {
    QStringList words;
    for (const ControllerSim::Request& r : requests)
        words << QStringLiteral("%1%2%3")
                     .arg(r.kind)
                     .arg(r.window, 3, 10, QChar('0'))
                     .arg(r.kind == 'W' ? "=" + QString::fromLatin1(r.data) : QString());
    return words;
}

QStringList reads(std::initializer_list<int> windows) {
    QStringList out;
    for (int w : windows)
        out << QStringLiteral("R%1").arg(w, 3, 10, QChar('0'));
    return out;
}

// A click where an operator clicks: on the option's round mark.
void operatorClick(QRadioButton& option) {
    const int middle = option.height() / 2;
    QTest::mouseClick(&option, Qt::LeftButton, {}, QPoint(middle, middle));
}

} // namespace

class TestDeviceJobE2E : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deviceProgramToBootloader_data();
    void deviceProgramToBootloader();
    void abandonedImportThenNextController_data();
    void abandonedImportThenNextController();
    void wholeRunFromDeviceProgram();
    void wholeUpgrade();
    void listingsAndValues_data();
    void listingsAndValues();
    void secondJobAfterFailedWriteBack();

private:
    // The controller's calibration and identification for the whole
    // upgrade, the password, the listings and the options; returns the
    // program listing.
    QByteArray prepareUpgrade();
    // What the controller's EEPROM holds after the upgrade, and the header
    // words in it.
    QList<ParameterRecord> upgradedImage() const;

    // The operator on the programming window: reads what it shows, then
    // does m_programFormWork, or START (when m_startRun) and EXIT; a run
    // whose calibration import is abandoned hides the window itself.
    int operateProgramForm(ProgramFormNEW& form);
    // OK on the calibration window (its close box when m_abandonImport); on
    // the revision panel Modify, the password and a new level, then OK.
    int operateCalibration(QDialog& dialog);
    QWidget* openMainForm(std::unique_ptr<shell::MainForm>& owner);

    // Stands in for the modal loop of a dialog: shows it and clicks as the
    // operator does; returns how it closed.
    int operate(QDialog& dialog);

    ResultWatchingClock m_clock;
    std::optional<CheckOnSim> m_rig;
    QString m_customerOption;
    QString m_model;
    QStringList m_modals;
    QStringList m_faults;
    // The job's windows as the program owns them.
    JobWindows m_jobWindows;
    // START on the programming window before EXIT.
    bool m_startRun = false;
    // When set, the operator's whole work on a programming window, in place
    // of START and EXIT.
    std::function<void(ProgramFormNEW&)> m_programFormWork;
    // The calibration window closed with its close box: the import abandoned.
    bool m_abandonImport = false;
    QStringList m_calibrationSeen;
    QList<ProgramFormNEW*> m_programForms;
    QStringList m_programFormSeen;
    // After START: whether the programming window still showed, and ParTxt
    // as "path | base colour".
    QList<bool> m_shownAfterStart;
    QStringList m_parTxtAfterStart;
    // After OK on the calibration window: its changed listing, CalibAborted
    // and ParamNotFound.
    QStringList m_calibrationListing;
    QList<int> m_abortedAfterOk;
    QList<int> m_notFoundAfterOk;
};

void TestDeviceJobE2E::init() {
    m_clock = ResultWatchingClock();
    platform::setClock(&m_clock);
    m_rig.emplace();
    m_modals.clear();
    m_faults.clear();
    m_startRun = false;
    m_programFormWork = nullptr;
    m_abandonImport = false;
    m_calibrationSeen.clear();
    m_programForms.clear();
    m_programFormSeen.clear();
    m_shownAfterStart.clear();
    m_parTxtAfterStart.clear();
    m_calibrationListing.clear();
    m_abortedAfterOk.clear();
    m_notFoundAfterOk.clear();

    TestEnvironment& env = m_rig->env;
    env.copyToProgramFolder(QStringLiteral(PROGRAM_FOLDER));
    platform::saveSetting("Settings", "ProgramFolder", env.programFolder());
    platform::saveSetting("Settings", "Customer", "3030");
    platform::saveSetting("Codes", "UnlockCode", TestUnlockCode);
    platform::saveSetting("Codes", "Window949Code", Test949Code);
    platform::saveSetting("Codes", "Window506Code", Test506Code);
    mv().CustomerCode = QStringLiteral("3030"); // as the splash reads it
    platform::saveSetting("Settings", "Program", "/listings/first.s19");
    registerTessaro();

    // The application answers every window the job reads; the bootloader
    // answers its dialogue beside them.
    ControllerSim& sim = m_rig->boot.sim();
    sim.setWindow(0, "1");
    for (int w : {210, 211, 212, 213})
        sim.setWindow(w, "C" + QByteArray::number(w));
    for (int w :
         {319, 320, 321, 322, 323, 324, 325, 326, 327, 328, 329, 335, 400, 401, 402, 404, 406, 407})
        sim.setWindow(w, "I" + QByteArray::number(w));
    sim.setWindow(108, "000006");
    sim.setWindow(999, "000000");

    env.dialogs.onModal([this](QDialog& d) { return operate(d); });
}

void TestDeviceJobE2E::cleanup() {
    QVERIFY2(m_rig->env.dialogs.scriptDone(), "a scripted message box was not shown");
    m_rig.reset();
    platform::setClock(nullptr);
}

int TestDeviceJobE2E::operate(QDialog& dialog) {
    m_modals << dialog.objectName();
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        m_faults << dialog.objectName() + " not shown";
    if (auto* form = qobject_cast<ProgramFormNEW*>(&dialog))
        return operateProgramForm(*form);
    if (dialog.objectName() == "Calibration" || dialog.objectName() == "Revision" ||
        dialog.objectName() == "Password")
        return operateCalibration(dialog);

    QRadioButton* choice = nullptr;
    if (dialog.objectName() == "Customers") {
        choice = dialog.findChild<QRadioButton*>(m_customerOption);
    } else {
        for (QRadioButton* o : dialog.findChildren<QRadioButton*>("Option1"))
            if (o->isVisible() && o->text() == m_model)
                choice = o;
    }
    if (!choice || !choice->isVisible()) {
        m_faults << dialog.objectName() + ": no option to choose";
        dialog.reject();
        return dialog.result();
    }
    operatorClick(*choice);
    if (!choice->isChecked())
        m_faults << dialog.objectName() + ": the click did not choose " + choice->text();
    QTest::mouseClick(dialog.findChild<QToolButton*>("cmdOK"), Qt::LeftButton);
    if (dialog.isVisible()) {
        m_faults << dialog.objectName() + " still open after OK";
        dialog.reject();
    }
    return dialog.result();
}

int TestDeviceJobE2E::operateProgramForm(ProgramFormNEW& form) {
    m_programForms << &form;
    m_programFormSeen << form.findChild<QLabel*>("ComPort")->text() + " | " +
                             form.findChild<QLineEdit*>("ProgTxt")->text();
    if (m_programFormWork) {
        m_programFormWork(form);
        return form.result();
    }
    if (m_startRun) {
        QTest::mouseClick(form.findChild<QPushButton*>("StartCommand"), Qt::LeftButton);
        const auto* parTxt = form.findChild<QLineEdit*>("ParTxt");
        m_shownAfterStart << form.isVisible();
        m_parTxtAfterStart << parTxt->text() + " | " +
                                  parTxt->palette().color(QPalette::Base).name();
        if (!form.isVisible()) // the run hid it: an abandoned calibration
            return form.result();
    }
    QTest::mouseClick(form.findChild<QPushButton*>("ExitCommand"), Qt::LeftButton);
    if (form.isVisible()) {
        m_faults << "the programming window still shown";
        form.hide();
    }
    return form.result();
}

int TestDeviceJobE2E::operateCalibration(QDialog& dialog) {
    const auto click = [&dialog](const char* name) {
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(name), Qt::LeftButton);
    };
    if (dialog.objectName() == "Calibration" && m_abandonImport) {
        dialog.reject();
        return dialog.result();
    }
    if (dialog.objectName() == "Calibration") {
        m_calibrationSeen << dialog.findChild<QLabel*>("Label1")->text();
        click("cmdOK");
        m_calibrationListing << dialog.findChild<platform::ListingBox*>("RichTextBox1")->text();
        m_abortedAfterOk << mv().CalibAborted;
        m_notFoundAfterOk << mv().ParamNotFound;
    } else if (dialog.objectName() == "Revision") {
        click("cmdModify");
        auto* level = dialog.findChild<QLineEdit*>("txtRevision2");
        if (!level->isEnabled())
            m_faults << "the level stayed locked";
        level->setText(NewLevel);
        click("cmdOK");
    } else {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("txtPassword"), TestPassword);
        QTest::keyClick(dialog.findChild<QLineEdit*>("txtPassword"), Qt::Key_Return);
    }
    if (dialog.isVisible()) {
        m_faults << dialog.objectName() + " still open";
        dialog.reject();
    }
    return dialog.result();
}

QWidget* TestDeviceJobE2E::openMainForm(std::unique_ptr<shell::MainForm>& owner) {
    owner = std::make_unique<shell::MainForm>(m_jobWindows);
    owner->load();
    owner->show();
    if (!QTest::qWaitForWindowExposed(owner.get()))
        m_faults << "main window not shown";
    m_clock.mainForm = owner.get();
    return owner->findChild<QToolButton*>("CmdProg");
}

void TestDeviceJobE2E::deviceProgramToBootloader_data() {
    QTest::addColumn<QString>("customerOption");
    QTest::addColumn<int>("customersAnswer"); // to the question in Customers; 0: not asked
    QTest::addColumn<QString>("model");       // empty: no applications dialog
    QTest::addColumn<QStringList>("calibrationRead");
    QTest::addColumn<QStringList>("check");
    QTest::addColumn<int>("backupState");

    const QStringList pumpList{"W509=1", "R210", "R211", "R212", "R213", "W509=0"};
    const QStringList revisions = reads({400, 401, 402, 404, 406, 407});
    const QStringList unlock{"R503", "R999", "W999=" + TestUnlockCode};

    QTest::newRow("KALDEN chosen: read without a first question, closing writes")
        << "Option1" << 0 << "Pump 700"
        << reads({0}) + pumpList + reads({319, 323, 325, 320, 321, 322, 324}) +
               reads({326, 327, 328, 329, 335}) + revisions +
               QStringList{"R000", "W008=0", "W000=0", "R108", "W108=000004"}
        << unlock << 1;
    QTest::newRow("MERIDALLO chosen, Yes: guard codes around the read, 506 again in the check")
        << "Option2" << int(MsgResult::Yes) << "Pump 700"
        << reads({0}) +
               QStringList{"W502=" + TestUnlockCode, "W949=" + Test949Code, "W506=" + Test506Code} +
               pumpList + QStringList{"W949=" + Test949Code, "W506=" + Test506Code} +
               reads({319, 323, 325}) + revisions
        << QStringList{"R503", "W506=" + Test506Code, "R999", "W999=" + TestUnlockCode} << 1;
    QTest::newRow("ZOQ chosen, No: straight on to the check")
        << "Option3" << int(MsgResult::No) << "" << QStringList{} << unlock << 0;
}

void TestDeviceJobE2E::deviceProgramToBootloader() {
    QFETCH(QString, customerOption);
    QFETCH(int, customersAnswer);
    QFETCH(QString, model);
    QFETCH(QStringList, calibrationRead);
    QFETCH(QStringList, check);
    QFETCH(int, backupState);
    CheckOnSim& r = *m_rig;
    m_customerOption = customerOption;
    m_model = model;
    if (customersAnswer)
        r.env.dialogs.expectMsg(Question, customersAnswer);
    if (!model.isEmpty()) {
        r.env.dialogs.expectMsg(Question, MsgResult::Yes);
        r.env.dialogs.expectMsg(BackupOk);
    }

    std::unique_ptr<shell::MainForm> main;
    QWidget* deviceProgram = openMainForm(main);
    QTest::mouseClick(deviceProgram, Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    const QStringList modals =
        model.isEmpty() ? QStringList{"Customers", "ProgramFormNEW"}
                        : QStringList{"Customers", "Applications", "ProgramFormNEW"};
    QCOMPARE(m_modals, modals);
    for (const ScriptedDialogs::Shown& shown : r.env.dialogs.shown())
        QCOMPARE(shown.title, shown.text == Question ? QStringLiteral("Backup Calibration") : "");

    // The bytes on the wire: every window request in order, every dialogue
    // byte at its speed, nothing sent at a speed the controller was not at.
    QCOMPARE(requestList(r.boot.sim().requests()), calibrationRead + check);
    QCOMPARE(r.boot.dialogue(), QString("CR@9600 c@9600 2@9600 CR@38400 z@38400"));
    QCOMPARE(r.unheard(), QByteArray());

    QCOMPARE(int(mv().BackupState), backupState);
    if (backupState == 1) {
        QCOMPARE(mv().DeviceModel, model);
        QCOMPARE(int(mv().CalibLast), 3);
        QCOMPARE(mv().CalibNames[3], QStringLiteral("CAL_FLOW_GAIN"));
        QCOMPARE(mv().CalibValues[3], QStringLiteral("C213"));
        QCOMPARE(mv().RevisionData.RevParamListing, QStringLiteral("I407"));
    }
    QCOMPARE(mv().BootType, NewBoot);
    QCOMPARE(mv().BootSettings, lines::Fast);
    QVERIFY(mv().EepromByBoot);
    QCOMPARE(m_clock.seen, QStringList{"NEW Bootloader V1. | " + lines::Fast});
    QCOMPARE(m_clock.pausesOf(1000),
             (QList<int>{programminglimits::SettleMs, programminglimits::SpeedChangeMs,
                         programminglimits::ResultDisplayMs}));

    // The programming window opened after its Load, and its EXIT ended the
    // job at the main window: the edition current again, every window of the
    // job gone and the port free.
    QCOMPARE(m_programFormSeen,
             QStringList{"Com1  (" + lines::Fast + ") - 485 Address (00) | /listings/first.s19"});
    QCOMPARE(mv().CurrentCustomer, QStringLiteral("3030"));
    QVERIFY(main->isVisible());
    QVERIFY(deviceProgram->isEnabled());
    QVERIFY(!main->findChild<shell::Customers*>());
    QVERIFY(!main->findChild<shell::Applications*>());
    QVERIFY(!main->findChild<BootTypeForm*>());
    QVERIFY(!main->findChild<ProgramFormNEW*>());
    QVERIFY(comPortFree());
}

void TestDeviceJobE2E::abandonedImportThenNextController_data() {
    QTest::addColumn<bool>("start"); // START on controller B before EXIT
    QTest::newRow("START: B erased and programmed") << true;
    QTest::newRow("EXIT at once: B leaves its bootloader") << false;
}

// Job 1 programs the FLASH of controller A; then the operator ticks EEPROM,
// takes the calibration import and closes the calibration window: the
// programming window goes, and A hears nothing more. Job 2, on controller B
// (a bootloader without the speed menu, so at 9600 baud), shows the
// programming window set up for B: no result of A's job, START erases and
// programs what is ticked, and EXIT on a controller the job never touched
// tells B to leave its bootloader.
void TestDeviceJobE2E::abandonedImportThenNextController() {
    QFETCH(bool, start);
    CheckOnSim& r = *m_rig;
    const QByteArray program = prepareUpgrade();
    platform::saveSetting("Settings", "CEEP", "0");
    platform::saveSetting("Settings", "CRAppl", "0");
    m_abandonImport = true;
    QStringList resultsAtShow;
    m_programFormWork = [this, start, &resultsAtShow](ProgramFormNEW& form) {
        const auto click = [&form](const char* name) {
            QTest::mouseClick(form.findChild<QPushButton*>(name), Qt::LeftButton);
        };
        if (m_programForms.size() == 1) {
            click("StartCommand");
            form.findChild<QCheckBox*>("CheckEeprom")->click();
            click("StartCommand");
            if (form.isVisible())
                m_faults << "the programming window stayed after the abandoned import";
            return;
        }
        for (const QLabel* label : form.findChildren<QLabel*>(QRegularExpression("^Esito")))
            resultsAtShow << label->objectName() + "=" + label->text() +
                                 (label->isHidden() ? "" : " shown");
        if (start)
            click("StartCommand");
        click("ExitCommand");
        if (form.isVisible()) {
            m_faults << "the programming window still shown";
            form.hide();
        }
    };
    r.env.dialogs.expectMsg(Question, MsgResult::Yes);
    r.env.dialogs.expectMsg(BackupOk);
    r.env.dialogs.expectMsg("Import the read Calibration?", MsgResult::Yes);

    std::unique_ptr<shell::MainForm> main;
    QWidget* deviceProgram = openMainForm(main);
    QTest::mouseClick(deviceProgram, Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(m_modals, (QStringList{"Customers", "Applications", "ProgramFormNEW", "Calibration"}));
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(program));
    QCOMPARE(r.boot.loader().eeprom(), srec::Memory());
    const QString dialogueOfA = r.boot.dialogue();
    QVERIFY2(!dialogueOfA.contains("x@") && !dialogueOfA.contains("z@"), qPrintable(dialogueOfA));

    BootloaderSim b;
    b.setRunning(BootloaderSim::Running::Both);
    b.setMenu(BootloaderSim::menuAnswer("NEW Bootloader V1.07", false, true));
    b.sim().setWindow(503, "0");
    b.sim().setWindow(999, "000000");
    platform::saveSetting("Ports", "COM1", b.sim().devicePath());
    m_customerOption = "Option3";
    r.env.dialogs.expectMsg(Question, MsgResult::No);
    QTest::mouseClick(deviceProgram, Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(m_programForms.size(), 2);
    QVERIFY2(m_programFormSeen[1].startsWith("Com1  (" + lines::Slow + ") - 485 Address (00) | "),
             qPrintable(m_programFormSeen[1]));
    QStringList notRun;
    for (const char* name :
         {"EsitoEEpromErase", "EsitoEEpromProgram", "EsitoEEpromProgramMonitor", "EsitoFlashErase",
          "EsitoFlashEraseHV", "EsitoFlashProgram", "EsitoFlashProgramHV"})
        notRun << QString(name) + "=Esito";
    resultsAtShow.sort();
    QCOMPARE(resultsAtShow, notRun);

    // A heard nothing of job 2; B heard everything at its own speed.
    QCOMPARE(r.boot.dialogue(), dialogueOfA);
    QCOMPARE(CheckOnSim::unheardBy(b.sim()), QByteArray());
    const QString dialogue = b.dialogue();
    if (start) {
        QList<ParameterRecord> listed = Parameters;
        for (int w = 0; w < IdentificationWords; ++w)
            listed.append({2, WordTag, 8224});
        QCOMPARE(b.loader().flash(), srec::memoryOf(program));
        QCOMPARE(b.loader().eeprom(), eepromAt(eepromBytes(listed)));
        QCOMPARE(dialogue.count("w@9600"), 1);
        QCOMPARE(dialogue.count("x@9600"), 1);
        QVERIFY2(!dialogue.contains("z@"), qPrintable(dialogue)); // touched: EXIT sends nothing
    } else {
        QVERIFY2(dialogue.endsWith(" z@9600"), qPrintable(dialogue));
        QCOMPARE(dialogue.count("z@"), 1);
        QVERIFY2(!dialogue.contains("w@") && !dialogue.contains("x@"), qPrintable(dialogue));
        QCOMPARE(b.running(), BootloaderSim::Running::Application);
    }
    QVERIFY(!main->findChild<ProgramFormNEW*>());
    QVERIFY(comPortFree());
}

// "Device Program" without the calibration read, through the bootloader
// check, to a whole run: FLASH and EEPROM programmed, the application started.
void TestDeviceJobE2E::wholeRunFromDeviceProgram() {
    CheckOnSim& r = *m_rig;
    const QByteArray program = srec::listing(QByteArray(2048, '\x5A'), 0x4000);
    platform::saveSetting("Settings", "Program", r.env.writeProgramFile("prog.s19", program));
    platform::saveSetting("Settings", "Parameter",
                          r.env.writeProgramFile("par.txt", listingText(PumpParameters)));
    for (const char* box : {"CFEP", "CEEP", "CRAppl"})
        platform::saveSetting("Settings", box, "1");
    r.boot.loader().setEepromEraseDelay(300);
    m_customerOption = "Option3";
    m_startRun = true;
    r.env.dialogs.expectMsg(Question, MsgResult::No);

    std::unique_ptr<shell::MainForm> main;
    QTest::mouseClick(openMainForm(main), Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(program));
    QCOMPARE(r.boot.loader().eeprom(), eepromAt(eepromBytes(PumpParameters)));
    QVERIFY(!QFile::exists(platform::programFilePath(TmpS19Name)));

    // The check's window requests, nothing else framed; every byte at the
    // controller's speed; the run's dialogue from the erase to the start.
    QCOMPARE(requestList(r.boot.sim().requests()),
             (QStringList{"R503", "R999", "W999=" + TestUnlockCode}));
    QCOMPARE(r.unheard(), QByteArray());
    const QString dialogue = r.boot.dialogue();
    QVERIFY(dialogue.startsWith("CR@9600 c@9600 2@9600 CR@38400 w@38400 S@38400 0@38400"));
    QVERIFY(dialogue.endsWith("z@38400"));
    QCOMPARE(dialogue.count("z@"), 1); // EXIT after the start sends nothing
    QCOMPARE(dialogue.count("w@"), 1);
    QCOMPARE(dialogue.count("x@"), 1);
    const QByteArray wire = r.boot.sim().receivedBytes();
    QVERIFY(wire.contains("w" + concatenated(program) + "x"));
    QCOMPARE(r.boot.running(), BootloaderSim::Running::Application);
    QVERIFY(!main->findChild<ProgramFormNEW*>());
    QVERIFY(comPortFree());
}

QByteArray TestDeviceJobE2E::prepareUpgrade() {
    CheckOnSim& r = *m_rig;
    ControllerSim& sim = r.boot.sim();
    for (int k = 0; k < UpgradeCalibration.size(); ++k)
        sim.setWindow(210 + k, UpgradeCalibration[k]);
    sim.setWindow(329, "3");
    sim.setWindow(335, "1013.25");
    if (!calibration::setModificationPassword(TestPassword, TestPasswordIterations))
        m_faults << "the password could not be set";

    const QByteArray program = srec::listing(QByteArray(1024, '\x3C'), 0x4000);
    platform::saveSetting("Settings", "Program", r.env.writeProgramFile("prog.s19", program));
    platform::saveSetting("Settings", "Parameter",
                          r.env.writeProgramFile("par.txt", upgradeListing()));
    for (const char* box : {"CFEP", "CEEP", "CRAppl"})
        platform::saveSetting("Settings", box, "1");
    r.boot.loader().setEepromEraseDelay(300);
    m_customerOption = "Option1";
    m_model = "Pump 700";
    m_startRun = true;
    return program;
}

QList<ParameterRecord> TestDeviceJobE2E::upgradedImage() const {
    // The listing's values, the calibration read, and the words of the
    // identification read with the new level.
    QList<ParameterRecord> expected = Parameters;
    for (int k = 0; k < UpgradeCalibration.size(); ++k)
        expected[3 + k].value = UpgradeCalibration[k].toInt();
    const auto field = [](const QString& text, int width) {
        return text.leftJustified(width, ' ');
    };
    const QString words = field("I319", 10) + field("I320", 10) + field("I321", 10).left(4) +
                          field("I322", 10) + field("I323", 10) + field("I324", 10) +
                          field(NewLevel, 10) + field("I326", 10) + field("I327", 4) +
                          field("I328", 6) + QString("3") + QString("1013.25");
    return expected + headerWords(words);
}

// The whole upgrade: the KALDEN edition reads the calibration and the
// identification, the bootloader is found, START takes the import, the
// calibration window's OK writes the words with a new level unlocked by the
// password, the listing is saved as update.txt and the controller's EEPROM
// receives it.
void TestDeviceJobE2E::wholeUpgrade() {
    CheckOnSim& r = *m_rig;
    const QByteArray program = prepareUpgrade();
    r.env.dialogs.expectMsg(Question, MsgResult::Yes);
    r.env.dialogs.expectMsg(BackupOk);
    r.env.dialogs.expectMsg("Import the read Calibration?", MsgResult::Yes);
    r.env.dialogs.expectMsg("Save the file par_I323.txt before programming?", MsgResult::No);

    std::unique_ptr<shell::MainForm> main;
    QTest::mouseClick(openMainForm(main), Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(m_modals, (QStringList{"Customers", "Applications", "ProgramFormNEW", "Calibration",
                                    "Revision", "Password"}));
    const QString saved = r.env.programFolder() + "/update.txt";
    QCOMPARE(mv().ParameterFile, saved);
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
    QCOMPARE(m_parTxtAfterStart, QStringList{saved + " | " + QColor(Qt::yellow).name()});

    const QList<ParameterRecord> expected = upgradedImage();
    QCOMPARE(expected.size(), Parameters.size() + IdentificationWords);
    QCOMPARE(r.boot.loader().eeprom(), eepromAt(eepromBytes(expected)));
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(program));
    QVERIFY(r.boot.sim().receivedBytes().endsWith('z'));
    QCOMPARE(r.unheard(), QByteArray());
    QVERIFY(!main->findChild<ProgramFormNEW*>());
}

void TestDeviceJobE2E::listingsAndValues_data() {
    QTest::addColumn<QString>("configured"); // the header tag config.cfg names
    QTest::addColumn<QString>("tag");        // of the listing's header words
    QTest::addColumn<QByteArray>("old");     // the listing's words before the upgrade
    QTest::addColumn<QByteArray>("value");   // calibration window 210 answers
    QTest::addColumn<bool>("taken");
    const QString lower = WordTag.toLower();
    const QString longer = WordTag + "S"; // ",ID_WORDS,": one character more than shipped
    QTest::newRow("value -5") << WordTag << WordTag << QByteArray("8224") << QByteArray("-5")
                              << true;
    QTest::newRow("value 40000") << WordTag << WordTag << QByteArray("8224")
                                 << QByteArray("40000") << true;
    QTest::newRow("tags in lower case") << WordTag << lower << QByteArray("8224")
                                        << QByteArray("-5") << true;
    QTest::newRow("tags of 9 characters, old words of 5 digits")
        << WordTag << WordTag << QByteArray("16706") << QByteArray("-5") << true;
    QTest::newRow("tags of 10 characters, old words of 5 digits")
        << longer << longer << QByteArray("16706") << QByteArray("-5") << true;
    // The listing keeps a fraction as read; its loader rounds it, halves to even.
    QTest::newRow("value 12.5") << WordTag << WordTag << QByteArray("8224") << QByteArray("12.5")
                                << true;
    QTest::newRow("value -13.5") << WordTag << WordTag << QByteArray("8224") << QByteArray("-13.5")
                                 << true;
    QTest::newRow("value 12,5") << WordTag << WordTag << QByteArray("8224")
                                << QByteArray("12,5") << false;
    QTest::newRow("value past 32 bits")
        << WordTag << WordTag << QByteArray("8224") << QByteArray("2147483648") << false;
    QTest::newRow("value abc") << WordTag << WordTag << QByteArray("8224") << QByteArray("abc")
                               << false;
    QTest::newRow("value in quotes") << WordTag << WordTag << QByteArray("8224")
                                     << QByteArray("\"7\"") << false;
    QTest::newRow("tags in lower case, value 12,5")
        << WordTag << lower << QByteArray("8224") << QByteArray("12,5") << false;
}

// The whole upgrade over listings and calibration values: the identification
// written is always the controller's, whatever letter case the listing's tags
// have and whatever the length of the tag an installation configures; a value
// the listing cannot hold back abandons the import before anything is saved
// or erased.
void TestDeviceJobE2E::listingsAndValues() {
    QFETCH(QString, configured);
    QFETCH(QString, tag);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, value);
    QFETCH(bool, taken);
    CheckOnSim& r = *m_rig;
    const QByteArray program = prepareUpgrade();
    if (configured != WordTag) {
        QFile config(r.env.programFolder() + "/config.cfg");
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray shipped = config.readAll();
        r.env.writeProgramFile("config.cfg",
                               QByteArray(shipped).replace("," + WordTag.toLatin1() + ",",
                                                           "," + configured.toLatin1() + ","));
    }
    r.boot.sim().setWindow(210, value);
    const QString listing = r.env.programFolder() + "/par.txt";
    const QByteArray listed = upgradeListing(",", tag, old);
    r.env.writeProgramFile("par.txt", listed);
    r.env.dialogs.expectMsg(Question, MsgResult::Yes);
    r.env.dialogs.expectMsg(BackupOk);
    r.env.dialogs.expectMsg("Import the read Calibration?", MsgResult::Yes);
    if (tag != configured)
        r.env.dialogs.expectMsg("Parameter \"" + configured.chopped(1) + "\" not found");
    if (taken)
        r.env.dialogs.expectMsg("Save the file par_I323.txt before programming?", MsgResult::No);
    else
        r.env.dialogs.expectMsg("Impossible to complete the calibration import");

    std::unique_ptr<shell::MainForm> main;
    QTest::mouseClick(openMainForm(main), Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
    const QString saved = r.env.programFolder() + "/update.txt";
    if (taken) {
        QCOMPARE(mv().ParameterFile, saved);
        QList<ParameterRecord> expected = upgradedImage();
        expected[3].value = int(std::nearbyint(value.toDouble()));
        QCOMPARE(r.boot.loader().eeprom(), eepromAt(eepromBytes(expected)));
        QCOMPARE(r.boot.loader().flash(), srec::memoryOf(program));
        QCOMPARE(r.unheard(), QByteArray());
        return;
    }
    // Beneath the fixed text: which calibration value, and what it held.
    const QString told = r.env.dialogs.shown().last().informative;
    QVERIFY2(told.contains("CAL_PRESS_OFFSET") && told.contains(QString::fromLatin1(value)),
             qPrintable(told));
    QCOMPARE(m_modals, (QStringList{"Customers", "Applications", "ProgramFormNEW"}));
    QCOMPARE(m_shownAfterStart, QList<bool>{false});
    QVERIFY(!QFile::exists(saved));
    QCOMPARE(mv().ParameterFile, listing);
    QCOMPARE(platform::getSetting("Settings", "Parameter"), listing);
    QFile file(listing);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), listed);
    const QString dialogue = r.boot.dialogue();
    QVERIFY2(!dialogue.contains("w@") && !dialogue.contains("x@"), qPrintable(dialogue));
    QCOMPARE(r.boot.loader().flash(), srec::Memory());
    QCOMPARE(r.boot.loader().eeprom(), srec::Memory());
}

// A listing whose last header word lacks the tag the write-back looks for
// (the revision panels, which look for the tag less its first character,
// still read it): its message, the other words written, nothing saved, the
// update abandoned and the controller untouched. The operator mends the
// listing, switches the controller off and on, and the next device job of
// the same program run saves and programs normally, on a window of its own.
void TestDeviceJobE2E::secondJobAfterFailedWriteBack() {
    CheckOnSim& r = *m_rig;
    const QByteArray program = prepareUpgrade();
    const QString listing = r.env.programFolder() + "/par.txt";
    r.env.writeProgramFile("par.txt", upgradeListing(", "));
    r.env.dialogs.expectMsg(Question, MsgResult::Yes);
    r.env.dialogs.expectMsg(BackupOk);
    r.env.dialogs.expectMsg("Import the read Calibration?", MsgResult::Yes);
    r.env.dialogs.expectMsg("Parameter not found:\r\n    ," + WordTag + ",\r\n");

    std::unique_ptr<shell::MainForm> main;
    QWidget* deviceProgram = openMainForm(main);
    QTest::mouseClick(deviceProgram, Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    const QStringList oneJob{"Customers",   "Applications", "ProgramFormNEW",
                             "Calibration", "Revision",     "Password"};
    QCOMPARE(m_modals, oneJob);
    QCOMPARE(m_abortedAfterOk, QList<int>{1});
    QCOMPARE(m_notFoundAfterOk, QList<int>{1});
    QList<int> words;
    for (const ParameterRecord& w : upgradedImage().mid(Parameters.size()))
        words << w.value;
    QCOMPARE(wordsIn(m_calibrationListing.first()), words.first(IdentificationWords - 1));
    QCOMPARE(m_shownAfterStart, QList<bool>{false});
    QCOMPARE(m_parTxtAfterStart.first(), listing + " | " + QColor(Qt::white).name());
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
    QCOMPARE(mv().ParameterFile, listing);
    QVERIFY(!QFile::exists(r.env.programFolder() + "/update.txt"));
    QVERIFY(!r.boot.dialogue().contains("w@"));
    QCOMPARE(r.boot.loader().eeprom(), srec::Memory());
    QVERIFY(!main->findChild<ProgramFormNEW*>());

    // The listing mended; the controller, left in its bootloader, comes up
    // at its own speed again.
    r.env.writeProgramFile("par.txt", upgradeListing());
    r.boot.sim().setBaudRate(9600);
    r.env.dialogs.expectMsg(Question, MsgResult::Yes);
    r.env.dialogs.expectMsg(BackupOk);
    r.env.dialogs.expectMsg("Import the read Calibration?", MsgResult::Yes);
    r.env.dialogs.expectMsg("Save the file par_I323.txt before programming?", MsgResult::No);
    QTest::mouseClick(deviceProgram, Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QVERIFY(r.env.dialogs.scriptDone());
    QCOMPARE(m_modals, oneJob + oneJob);
    QCOMPARE(m_programForms.size(), 2);
    QCOMPARE(m_abortedAfterOk, (QList<int>{1, 0}));
    QCOMPARE(m_notFoundAfterOk, (QList<int>{1, 0}));
    const QString saved = r.env.programFolder() + "/update.txt";
    QCOMPARE(m_parTxtAfterStart.last(), saved + " | " + QColor(Qt::yellow).name());
    QCOMPARE(mv().ParameterFile, saved);
    QCOMPARE(r.boot.loader().eeprom(), eepromAt(eepromBytes(upgradedImage())));
    QCOMPARE(r.boot.loader().flash(), srec::memoryOf(program));
    QCOMPARE(r.unheard(), QByteArray());
    QVERIFY(!main->findChild<ProgramFormNEW*>());
}

QTEST_MAIN(TestDeviceJobE2E)
#include "tst_devicejob_e2e.moc"
