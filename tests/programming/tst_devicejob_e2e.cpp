// One device job from "Device Program" on the main window to the programming
// window, with the program's own windows wired as the program wires them: the
// operator clicks through the customer and applications dialogs over the
// shipped config.cfg and window lists, the calibration is read from the
// simulated controller's application and its bootloader is found, all through
// the real serial layer, and the programming window opens over the real
// Tessaro control. Long pauses shrink; waits on the line are real.
#include "Applications.h"
#include "BootTypeForm.h"
#include "CheckOnSim.h"
#include "Customers.h"
#include "Dialogs.h"
#include "JobWindows.h"
#include "MainForm.h"
#include "ModuleValues.h"
#include "ProgramFormNEW.h"
#include "ProgrammingLimits.h"
#include "RegisteredTessaro.h"
#include "Settings.h"
#include "ShortPauseClock.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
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
    void hiddenWindowShownAgain();

private:
    // The operator on the programming window: reads what it shows, then
    // leaves it with EXIT, or hides it as an abandoned calibration does.
    int operateProgramForm(ProgramFormNEW& form);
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
    bool m_hideProgramForm = false;
    QList<ProgramFormNEW*> m_programForms;
    QStringList m_programFormSeen;
};

void TestDeviceJobE2E::init() {
    m_clock = ResultWatchingClock();
    platform::setClock(&m_clock);
    m_rig.emplace();
    m_modals.clear();
    m_faults.clear();
    m_hideProgramForm = false;
    m_programForms.clear();
    m_programFormSeen.clear();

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
    if (m_hideProgramForm)
        form.hide();
    else
        QTest::mouseClick(form.findChild<QPushButton*>("ExitCommand"), Qt::LeftButton);
    if (form.isVisible()) {
        m_faults << "the programming window still shown";
        form.hide();
    }
    return form.result();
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
    QVERIFY(CheckOnSim::portFree());
}

// A run that hid the programming window (an abandoned calibration) leaves it
// to the next job, which shows the same window as it was, without a new Load.
void TestDeviceJobE2E::hiddenWindowShownAgain() {
    m_customerOption = "Option3";
    std::unique_ptr<shell::MainForm> main;
    QWidget* deviceProgram = openMainForm(main);
    m_rig->env.dialogs.expectMsg(Question, MsgResult::No);
    m_hideProgramForm = true;
    QTest::mouseClick(deviceProgram, Qt::LeftButton);
    QVERIFY(main->findChild<ProgramFormNEW*>());

    platform::saveSetting("Settings", "Program", "/listings/second.s19");
    m_rig->env.dialogs.expectMsg(Question, MsgResult::No);
    m_hideProgramForm = false;
    QTest::mouseClick(deviceProgram, Qt::LeftButton);

    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join("; ")));
    QCOMPARE(m_modals, (QStringList{"Customers", "ProgramFormNEW", "Customers", "ProgramFormNEW"}));
    QCOMPARE(m_programForms.size(), 2);
    QCOMPARE(m_programForms[0], m_programForms[1]);
    QCOMPARE(m_programFormSeen[1], m_programFormSeen[0]);
    QVERIFY(m_programFormSeen[1].endsWith("/listings/first.s19"));
    QVERIFY(!main->findChild<ProgramFormNEW*>());
    QCOMPARE(mv().CurrentCustomer, QStringLiteral("3030"));
}

QTEST_MAIN(TestDeviceJobE2E)
#include "tst_devicejob_e2e.moc"
