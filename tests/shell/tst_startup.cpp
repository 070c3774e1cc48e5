/*
 * Drives the program's start and the device job through their real windows. A splash form has a
 * one-shot timer that opens the main form, and the main form's buttons start configuration, exit,
 * or a job made of customer, check and program steps. Each test gets a fresh TestEnvironment,
 * cleared module values and a fresh JobSteps. The tests replace the JobSteps hooks so that they
 * record calls, set module values or throw. The forms read and write the stored Customer setting
 * and the module values that the tests inspect. Windows left open are deleted in cleanup, before
 * the environment goes.
 */
#include "ConfigurationForm.h"
#include "JobSteps.h"
#include "MainForm.h"
#include "ModuleValues.h"
#include "PresentationForm.h"
#include "RuntimeError.h"
#include "Settings.h"
#include "ShellWindows.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <optional>

using namespace platform;
using shell::MainForm;
using shell::PresentationForm;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editionAtStart_data();
    void editionAtStart();
    void firstStartThenSecondStart();
    void buildLabel_data();
    void buildLabel();
    void splashTimerOpensMainWindowOnce();
    void splashStaysItsFullTime();
    void configProgramDisablesMainWindowUntilSettingsUnload();
    void exitProgramEndsProgram();

    void jobStartsUndecided();
    void deviceJobPath_data();
    void deviceJobPath();
    void secondDeviceProgramDuringJobIsIgnored();
    void unexpectedErrorInJobIsShownAndJobEnds_data();
    void unexpectedErrorInJobIsShownAndJobEnds();

private:
    // Runs the splash's Load and then the main window's Load, as a start does.
    struct Start {
        // QPointer turns null once the window is deleted, so a caller can tell that the splash was
        // unloaded and whether a main window opened.
        QPointer<PresentationForm> splash;
        QPointer<MainForm> main;
    };
    Start startProgram();
    MainForm* startMainForm();

    // Held in an optional so that init builds a new environment for each test and cleanup destroys
    // it only after the windows.
    std::optional<TestEnvironment> m_env;
    // Step hooks handed to every form a test builds; init replaces them so that hooks set by one
    // test never reach the next.
    JobSteps m_steps;
};

void TestStartup::init() {
    m_env.emplace();
    resetModuleValues();
    m_steps = JobSteps();
}

void TestStartup::cleanup() {
    // Deleted while m_env still exists, since these windows were made inside it.
    deleteWindows<shell::ConfigurationForm>();
    deleteWindows<PresentationForm>();
    deleteWindows<MainForm>();
    m_env.reset();
}

// Calls the timer's slot at once instead of waiting its interval. It takes the main window only
// when exactly one is open, and leaves main null otherwise, which firstStartThenSecondStart
// checks.
TestStartup::Start TestStartup::startProgram() {
    Start s;
    s.splash = new PresentationForm(m_steps);
    s.splash->load();
    s.splash->show();
    QMetaObject::invokeMethod(s.splash, "on_Timer1_timeout");
    const QList<MainForm*> mains = openWindows<MainForm>();
    if (mains.size() == 1)
        s.main = mains.first();
    return s;
}

// Stores customer 1349 before the load, so the main form loads as on a later start (the
// editionAtStart rows show this gives ModLevel) without a splash.
MainForm* TestStartup::startMainForm() {
    saveSetting("Settings", "Customer", "1349");
    auto* main = new MainForm(m_steps);
    main->load();
    main->show();
    return main;
}

// Which of the two logos a window shows.
enum class Logo { None, Maker, Customer, Both };
// Lets Logo serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Logo)

namespace {

// Uses isVisibleTo, so a window that was never shown still answers. Both labels must exist and
// hold a pixmap even when hidden, or qFatal stops the whole process. Equal visibility gives Both
// or None; with only Image2 visible, the result is Customer.
Logo shownLogo(QWidget& window) {
    auto* image1 = window.findChild<QLabel*>("Image1");
    auto* image2 = window.findChild<QLabel*>("Image2");
    if (!image1 || !image2 || image1->pixmap().isNull() || image2->pixmap().isNull())
        qFatal("window %s lacks its logos", qPrintable(window.objectName()));
    const bool maker = image1->isVisibleTo(&window);
    const bool customer = image2->isVisibleTo(&window);
    if (maker == customer)
        return maker ? Logo::Both : Logo::None;
    return maker ? Logo::Maker : Logo::Customer;
}

// Stops the process on a missing button instead of returning null, so callers dereference the
// result directly.
QToolButton* button(QWidget& window, const char* name) {
    auto* b = window.findChild<QToolButton*>(name);
    if (!b)
        qFatal("no button %s", name);
    return b;
}

} // namespace

void TestStartup::editionAtStart_data() {
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<int>("splashTwips");
    QTest::addColumn<Logo>("splashLogo");
    QTest::addColumn<Logo>("mainLogo");
    QTest::addColumn<QString>("passwordMode");
    QTest::addColumn<QString>("storedAfter");

    // With nothing stored, the splash is 2820 twips high with no logo, and the main form loads in
    // Customer mode and stores 1349.
    QTest::newRow("first start") << QString() << 2820 << Logo::None << Logo::Customer << "Customer"
                                 << "1349";
    // An empty text is actually saved here, unlike the null of the row above, yet it gives the
    // same results.
    QTest::newRow("empty code stored counts as first start")
        << "" << 2820 << Logo::None << Logo::Customer << "Customer"
        << "1349";
    QTest::newRow("KALDEN") << "1349" << 4170 << Logo::Customer << Logo::Customer << "ModLevel"
                            << "1349";
    QTest::newRow("MERIDALLO") << "6472" << 4170 << Logo::Maker << Logo::Maker << "ModLevel"
                               << "6472";
    QTest::newRow("maker's edition") << "3030" << 4170 << Logo::Maker << Logo::Maker << "ModLevel"
                                     << "3030";
    // A stored code that differs from 1349 only by a trailing blank is not taken as that code: the
    // maker logo shows and the text is kept as stored.
    QTest::newRow("letter case counts")
        << "1349 " << 4170 << Logo::Maker << Logo::Maker << "ModLevel"
        << "1349 ";
}

void TestStartup::editionAtStart() {
    QFETCH(QString, stored);
    QFETCH(int, splashTwips);
    QFETCH(Logo, splashLogo);
    QFETCH(Logo, mainLogo);
    QFETCH(QString, passwordMode);
    QFETCH(QString, storedAfter);
    if (!stored.isNull())
        saveSetting("Settings", "Customer", stored);
    // Set to 1 so that the checks at the end prove the main form's load clears both.
    mv().CalibAborted = 1;
    mv().ParamNotFound = 1;

    auto* splash = new PresentationForm(m_steps);
    splash->load();
    // The splash's load copies the stored code into CurrentCustomer and CustomerCode, or an empty
    // text when none is stored.
    QCOMPARE(mv().CurrentCustomer, stored.isNull() ? QString("") : stored);
    QCOMPARE(mv().CustomerCode, mv().CurrentCustomer);
    QCOMPARE(twipsGeometry(*splash).height(), splashTwips);
    // Both measures must agree; for example, 4170 twips give 278 pixels.
    QCOMPARE(splash->height(), splashTwips / TwipsPerPixel);
    QCOMPARE(shownLogo(*splash), splashLogo);
    delete splash;

    auto* main = new MainForm(m_steps);
    main->load();
    QCOMPARE(main->windowTitle(), QString("Korvath"));
    QCOMPARE(shownLogo(*main), mainLogo);
    QCOMPARE(mv().PasswordMode, passwordMode);
    // On a first start the main form writes 1349 to the setting; a stored code stays untouched.
    QCOMPARE(getSetting("Settings", "Customer"), storedAfter);
    QCOMPARE(mv().CurrentCustomer, storedAfter);
    QCOMPARE(mv().CustomerCode, storedAfter);
    QCOMPARE(mv().CalibAborted, std::uint8_t(0));
    QCOMPARE(mv().ParamNotFound, std::uint8_t(0));
    delete main;
}

void TestStartup::firstStartThenSecondStart() {
    Start first = startProgram();
    QVERIFY(first.main);
    QCOMPARE(mv().PasswordMode, QString("Customer"));
    // Picture buttons are named by the caption beside them.
    QCOMPARE(button(*first.main, "CmdConfig")->accessibleName(), QString("Config Program"));
    QCOMPARE(button(*first.main, "CmdProg")->accessibleName(), QString("Device Program"));
    QCOMPARE(button(*first.main, "CmdExit")->accessibleName(), QString("Exit Program"));
    delete first.main;

    // Stands for a new run of the program: module values are cleared, but the setting stored by
    // the first start remains. The splash therefore shows the tall layout and the Customer logo.
    resetModuleValues();
    auto* splash = new PresentationForm(m_steps);
    splash->load();
    QCOMPARE(twipsGeometry(*splash).height(), 4170);
    QCOMPARE(shownLogo(*splash), Logo::Customer);
    // The main form's load now finds a stored code, so the mode becomes ModLevel.
    QMetaObject::invokeMethod(splash, "on_Timer1_timeout");
    QCOMPARE(mv().PasswordMode, QString("ModLevel"));
}

void TestStartup::buildLabel_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.1.9") << 1 << 1 << 9 << "Build:1.1 rev.9";
    QTest::newRow("several digits") << 2 << 10 << 123 << "Build:2.10 rev.123";
    QTest::newRow("zeros") << 0 << 0 << 0 << "Build:0.0 rev.0";
}

void TestStartup::buildLabel() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    QCOMPARE(shell::buildText(major, minor, revision), text);

    // The splash shows the version the build was made with.
    const QStringList v = QStringLiteral(KORVATH_VERSION).split('.');
    PresentationForm splash(m_steps);
    splash.load();
    QCOMPARE(splash.findChild<QLabel*>("BuildLbl")->text(),
             shell::buildText(v[0].toInt(), v[1].toInt(), v[2].toInt()));
}

void TestStartup::splashTimerOpensMainWindowOnce() {
    saveSetting("Settings", "Customer", "6472");
    QPointer<PresentationForm> splash = new PresentationForm(m_steps);
    auto* timer = splash->findChild<QTimer*>("Timer1");
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    splash->load();
    QVERIFY(timer->isActive());
    // With a 2000 ms interval, more than 1500 ms left shows that the load started the timer just
    // now.
    QVERIFY(timer->remainingTime() > 1500); // started by the Load, not before
    QCOMPARE(timer->interval(), 2000);
    QVERIFY(timer->isSingleShot());
    splash->show();
    QVERIFY(openWindows<MainForm>().isEmpty());

    // Invoked while the timer is still active. Afterwards the timer must be stopped and the splash
    // deleted, so no second timeout can open another main window.
    QMetaObject::invokeMethod(splash, "on_Timer1_timeout");
    QVERIFY(!timer->isActive());
    const QList<MainForm*> mains = openWindows<MainForm>();
    QCOMPARE(mains.size(), 1);
    QVERIFY(mains.first()->isVisible());
    QVERIFY(!mains.first()->isModal());
    QVERIFY(!splash);                                 // unloaded: nothing is left to fire again
    QCOMPARE(mv().PasswordMode, QString("ModLevel")); // the main window's Load ran
    // Lets queued events run, so that a late second opening would show in the count.
    QTest::qWait(50);
    QCOMPARE(openWindows<MainForm>().size(), 1);
}

// Real time, as the operator sees it: the main window never comes early.
void TestStartup::splashStaysItsFullTime() {
    QPointer<PresentationForm> splash = new PresentationForm(m_steps);
    auto* timer = splash->findChild<QTimer*>("Timer1");
    // A coarse timer may fire a little early; the precise type is what allows the check below to
    // demand at least 2000 ms.
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QElapsedTimer elapsed;
    // Stays -1 if the timeout never fires, which fails the check below.
    qint64 firedAfter = -1;
    connect(timer, &QTimer::timeout, [&] { firedAfter = elapsed.elapsed(); });
    elapsed.start(); // before the Load starts the timer: a lower bound holds
    splash->load();
    splash->show();

    // Processes events and polls for up to 10 seconds until the splash is deleted after its
    // timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!splash, 10000);
    QVERIFY2(firedAfter >= 2000, qPrintable(QString::number(firedAfter)));
    QCOMPARE(openWindows<MainForm>().size(), 1);
}

void TestStartup::configProgramDisablesMainWindowUntilSettingsUnload() {
    MainForm* main = startMainForm();
    QTest::mouseClick(button(*main, "CmdConfig"), Qt::LeftButton);
    QVERIFY(!main->isEnabled());
    const QList<shell::ConfigurationForm*> forms = openWindows<shell::ConfigurationForm>();
    QCOMPARE(forms.size(), 1);
    QVERIFY(forms.first()->isVisible());
    QVERIFY(forms.first()->isEnabled());
    QVERIFY(!forms.first()->isModal());
    // A main window disabled by an open configuration window refuses to close, so close returns
    // false.
    QVERIFY(!main->close()); // a disabled main window stays

    // Closing the configuration window re-enables the main window and removes the configuration
    // window.
    forms.first()->close();
    QVERIFY(main->isEnabled());
    QVERIFY(openWindows<shell::ConfigurationForm>().isEmpty());
}

void TestStartup::exitProgramEndsProgram() {
    QPointer<MainForm> main = startMainForm();
    // Posted with zero delay so the click happens inside the loop that exec starts below; with
    // main as context, the click is skipped if main is already gone.
    QTimer::singleShot(0, main,
                       [&] { QTest::mouseClick(button(*main, "CmdExit"), Qt::LeftButton); });
    // Should the program not end, this ends the wait with a failure code.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    failsafe.start(5000);
    // 0 means the exit path ended the loop; the failsafe would make it 1.
    QCOMPARE(QCoreApplication::exec(), 0);
    // Deletions posted with deleteLater may still be pending after the loop returns; sending them
    // here lets the QPointer check see them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!main);
}

// A job starts undecided, whatever an earlier job left: a customer dialog
// that decides nothing abandons it.
void TestStartup::jobStartsUndecided() {
    MainForm* main = startMainForm();
    // Values an earlier job could have left; the click must not carry them into the new job.
    mv().CurrentCustomer = "6472"; // as a dialog of the job would set it
    mv().BackupState = 0;
    mv().BootType = "NEWBOOT";
    bool checked = false;
    // Only the check hook is replaced; it records whether the job ever got that far.
    m_steps.check = [&](QWidget&) { checked = true; };
    QTest::mouseClick(button(*main, "CmdProg"), Qt::LeftButton);
    QVERIFY(!checked);
    // The job sets BackupState to 2 before its customer step. Left at 2, the job ends there, and
    // the check never runs.
    QCOMPARE(mv().BackupState, std::uint8_t(2));
    // The job restores the stored customer 1349 over the 6472 set above.
    QCOMPARE(mv().CurrentCustomer, QString("1349"));
    QVERIFY(main->isVisible());
    QVERIFY(button(*main, "CmdProg")->isEnabled());
}

void TestStartup::deviceJobPath_data() {
    QTest::addColumn<int>("backupState");  // as the customer dialog leaves it
    QTest::addColumn<QString>("bootType"); // as the bootloader check leaves it
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("customerAfter");

    // Only the last row, with BackupState 1 and upper-case NEWBOOT, reaches the program step.
    // BackupState 2 stops after the customer step.
    QTest::newRow("customer dialog closed") << 2 << "NEWBOOT" << QStringList{"customers"} << "1349";
    QTest::newRow("no bootloader") << 0 << "" << QStringList{"customers", "check"} << "1349";
    // Lower-case newboot stops after the check, so the boot type comparison takes letter case into
    // account.
    QTest::newRow("bootloader type in other letter case")
        << 1 << "newboot" << QStringList{"customers", "check"} << "1349";
    // However the programming window was left, the job ends with the stored customer.
    QTest::newRow("bootloader answered")
        << 1 << "NEWBOOT" << QStringList{"customers", "check", "program"} << "1349";
}

void TestStartup::deviceJobPath() {
    QFETCH(int, backupState);
    QFETCH(QString, bootType);
    QFETCH(QStringList, steps);
    QFETCH(QString, customerAfter);
    MainForm* main = startMainForm();
    QStringList ran;
    // Checks that the hook gets the main window and that the job set BackupState to 2 before
    // calling it, then stands in for the dialog's choice.
    m_steps.customers = [&](QWidget& w) {
        QCOMPARE(&w, main);
        QCOMPARE(mv().BackupState, std::uint8_t(2));
        ran << "customers";
        mv().CurrentCustomer = "6472";
        mv().BackupState = static_cast<std::uint8_t>(backupState);
    };
    m_steps.check = [&](QWidget&) {
        ran << "check";
        mv().BootType = bootType;
    };
    m_steps.program = [&](QWidget&) { ran << "program"; };
    QTest::mouseClick(button(*main, "CmdProg"), Qt::LeftButton);
    QCOMPARE(ran, steps);
    // The customer hook set 6472, yet every row ends with the stored 1349.
    QCOMPARE(mv().CurrentCustomer, customerAfter);
    QVERIFY(main->isVisible());
}

void TestStartup::secondDeviceProgramDuringJobIsIgnored() {
    MainForm* main = startMainForm();
    int customerDialogs = 0;
    int checks = 0;
    bool commandsDisabled = false;
    bool closeRefused = false;
    m_steps.customers = [&](QWidget&) {
        ++customerDialogs;
        mv().BackupState = 1;
    };
    // The check lets events run: a click on the main window arrives here.
    m_steps.check = [&](QWidget&) {
        ++checks;
        // All three command buttons must be disabled while a step runs.
        commandsDisabled = !button(*main, "CmdProg")->isEnabled() &&
                           !button(*main, "CmdConfig")->isEnabled() &&
                           !button(*main, "CmdExit")->isEnabled();
        // Calls the slot directly, since a disabled button would ignore a mouse click; the running
        // job must ignore the call, so customerDialogs stays 1.
        QMetaObject::invokeMethod(main, "on_CmdProg_clicked");
        // A close attempted during a job must be refused.
        closeRefused = !main->close();
    };
    QTest::mouseClick(button(*main, "CmdProg"), Qt::LeftButton);
    QCOMPARE(customerDialogs, 1);
    QCOMPARE(checks, 1);
    QVERIFY(commandsDisabled);
    QVERIFY(closeRefused);
    QVERIFY(main->isVisible());
    QVERIFY(button(*main, "CmdProg")->isEnabled());
    QVERIFY(button(*main, "CmdExit")->isEnabled());

    // Once the job has ended, the buttons work again and a new job starts.
    QTest::mouseClick(button(*main, "CmdProg"), Qt::LeftButton); // the next job runs
    QCOMPARE(customerDialogs, 2);
}

void TestStartup::unexpectedErrorInJobIsShownAndJobEnds_data() {
    QTest::addColumn<QString>("failing"); // the step that throws
    QTest::newRow("customer dialog") << "customers";
    QTest::newRow("bootloader check") << "check";
    QTest::newRow("programming window") << "program";
}

// An error out of any window is shown, and the job still ends at the main
// window with the stored edition current: the next job offers every customer.
void TestStartup::unexpectedErrorInJobIsShownAndJobEnds() {
    QFETCH(QString, failing);
    MainForm* main = startMainForm();
    int jobs = 0;
    QStringList ran;
    // Builds one hook per step. Each lambda copies name but shares ran, jobs and failing by
    // reference; these stay alive because the whole job runs inside mouseClick.
    const auto step = [&](const QString& name) {
        return [&, name](QWidget&) {
            ran << name;
            if (name == "customers") {
                ++jobs;
                // On the second job, this proves that the failed first job put the stored customer
                // back.
                QCOMPARE(mv().CurrentCustomer, QString("1349"));
                mv().CurrentCustomer = "6472";
                mv().BackupState = 1;
            }
            if (name == "check")
                mv().BootType = "NEWBOOT";
            // Throws only in the first job, so the second job runs every step cleanly.
            if (name == failing && jobs == 1)
                throw RuntimeError(ErrorKind::FileNotFound, "File not found: config.cfg");
        };
    };
    m_steps.customers = step("customers");
    m_steps.check = step("check");
    m_steps.program = step("program");
    // Scripts the one message the error must produce; scriptDone below confirms that it was shown.
    m_env->dialogs.expectMsg("Run-time error '53':\n\nFile not found: config.cfg");

    QTest::mouseClick(button(*main, "CmdProg"), Qt::LeftButton);

    QVERIFY(m_env->dialogs.scriptDone());
    QCOMPARE(m_env->dialogs.shown().first().style, MsgStyle::Critical);
    // The failing step is the last one recorded: no step runs after a throw.
    QCOMPARE(ran.last(), failing);
    QCOMPARE(mv().CurrentCustomer, QString("1349"));
    QVERIFY(main->isVisible());
    QVERIFY(button(*main, "CmdProg")->isEnabled());
    QTest::mouseClick(button(*main, "CmdProg"), Qt::LeftButton);
    QCOMPARE(jobs, 2);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
