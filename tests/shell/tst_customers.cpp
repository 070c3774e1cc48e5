// The customer dialog: which options each edition offers and where the
// controls stand, the tab order, and what OK and Close hand to the device job.
#include "Customers.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace platform;
using shell::Customers;

namespace {

// Marks rows where the backup question must not be asked; any other answer is scripted through
// expectMsg.
constexpr int NoAnswer = 0;

// Finds a control by object name and type; qFatal ends the run if it is missing, so the tests
// never dereference a null pointer.
template <typename T = QWidget> T* child(QWidget& w, const QString& name) {
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// The top edge, in twips, of a named control.
int top(QWidget& w, const QString& name) {
    return twipsGeometry(*child(w, name)).y();
}

} // namespace

class TestCustomers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void optionsByEdition_data();
    void optionsByEdition();
    void tabOrder();
    void ok_data();
    void ok();
    void closeAbandonsJob();

private:
    std::optional<TestEnvironment> m_env;
    QStringList m_modals;
    QStringList m_models; // the models the applications dialog offered
};

// Copies config.cfg from PROGRAM_FOLDER into the environment's program folder, whose path goes
// under Settings/ProgramFolder, so the dialogs read the program's device list.
void TestCustomers::init() {
    m_env.emplace();
    saveSetting("Settings", "ProgramFolder", m_env->programFolder());
    QFile config(QStringLiteral(PROGRAM_FOLDER "/config.cfg"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    m_env->writeProgramFile("config.cfg", config.readAll());
    m_modals.clear();
    m_models.clear();
    // Every modal window is only recorded and closes at once, undecided.
    m_env->dialogs.onModal([this](QDialog& d) {
        m_modals << d.objectName();
        for (const QRadioButton* option : d.findChildren<QRadioButton*>("Option1"))
            if (option->isVisibleTo(&d))
                m_models << option->text();
        return int(QDialog::Rejected);
    });
}

void TestCustomers::cleanup() {
    // Every message scripted with expectMsg must have been shown; this is checked after every test
    // before the environment is dropped.
    QVERIFY2(m_env->dialogs.scriptDone(), "a scripted message box was not shown");
    m_env.reset();
}

void TestCustomers::optionsByEdition_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("visibleOptions");
    QTest::addColumn<QString>("frameCaption");
    QTest::addColumn<QList<int>>("optionTops");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("buttonTop"); // cmdOK; CmdClose stands 720 lower
    QTest::addColumn<int>("lowerTop");  // SSComPort; the logos stand 840 lower
    QTest::addColumn<bool>("customerLogo");

    // The option tops in twips when all three options are shown.
    const QList<int> design{360, 720, 1080};
    // A single-edition dialog moves its one option to 480: the frame shrinks from 1575 to 1335
    // twips, and the buttons and the lower controls rise by 120 and 240 twips.
    QTest::newRow("KALDEN: only its option, raised")
        << "1349"
        << "1"
        << "Customer" << QList<int>{480, 720, 1080} << 1335 << 240 << 1560 << true;
    QTest::newRow("MERIDALLO: only its option, raised")
        << "6472"
        << "2"
        << "Customer" << QList<int>{360, 480, 1080} << 1335 << 240 << 1560 << false;
    QTest::newRow("maker's edition: all three, frame higher, the rest lower")
        << "3030"
        << "123"
        << "Customer identification" << design << 1575 << 360 << 1800 << false;
    QTest::newRow("no edition") << ""
                                << "123"
                                << "Customer identification" << design << 1575 << 360 << 1800
                                << false;
    // "1349 " with a trailing blank gets the full dialog: the edition code has to match exactly.
    QTest::newRow("letter case counts")
        << "1349 "
        << "123"
        << "Customer identification" << design << 1575 << 360 << 1800 << false;
}

void TestCustomers::optionsByEdition() {
    QFETCH(QString, customer);
    QFETCH(QString, visibleOptions);
    QFETCH(QString, frameCaption);
    QFETCH(QList<int>, optionTops);
    QFETCH(int, frameHeight);
    QFETCH(int, buttonTop);
    QFETCH(int, lowerTop);
    QFETCH(bool, customerLogo);
    mv().CurrentCustomer = customer;
    mv().CustomerCode = customer;

    Customers c;
    c.load();
    QCOMPARE(c.windowTitle(), QStringLiteral("Customer"));
    QCOMPARE(twipsGeometry(c).size(), QSize(6015, 3750));
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("Option%1").arg(i);
        QCOMPARE(child(c, name)->isVisibleTo(&c), visibleOptions.contains(QString::number(i)));
        QCOMPARE(top(c, name), optionTops.at(i - 1));
    }
    QCOMPARE(child<QRadioButton>(c, "Option1")->text(), QStringLiteral("KALDEN"));
    QCOMPARE(child<QRadioButton>(c, "Option2")->text(), QStringLiteral("MERIDALLO"));
    QCOMPARE(child<QRadioButton>(c, "Option3")->text(), QStringLiteral("ZOQ"));
    QCOMPARE(child<QGroupBox>(c, "Frame1")->title(), frameCaption);
    QCOMPARE(twipsGeometry(*child(c, "Frame1")).height(), frameHeight);
    QCOMPARE(top(c, "cmdOK"), buttonTop);
    QCOMPARE(top(c, "CmdClose"), buttonTop + 720);
    QCOMPARE(top(c, "SSComPort"), lowerTop);
    QCOMPARE(top(c, "Image1"), lowerTop + 840);
    QCOMPARE(top(c, "Image2"), lowerTop + 840);
    QCOMPARE(child(c, "Image2")->isVisibleTo(&c), customerLogo);
    QCOMPARE(child(c, "Image1")->isVisibleTo(&c), !customerLogo);
    QVERIFY(!child(c, "LabelComm")->isVisibleTo(&c));
    QVERIFY(!child(c, "ProgressBarComm")->isVisibleTo(&c));
    for (const char* name : {"Option1", "Option2", "Option3"})
        QVERIFY(!child<QRadioButton>(c, name)->isChecked());
}

// Walks the focus chain once round from Option2 back to itself and keeps only the five named
// controls, so other widgets in the chain are ignored but the order of these five must match.
void TestCustomers::tabOrder() {
    Customers c;
    c.load();
    const QStringList order{"Option2", "Option1", "cmdOK", "CmdClose", "Option3"};
    QStringList seen;
    QWidget* w = child(c, "Option2");
    do {
        if (order.contains(w->objectName()))
            seen << w->objectName();
        w = w->nextInFocusChain();
    } while (w != child(c, "Option2"));
    QCOMPARE(seen, order);
}

void TestCustomers::ok_data() {
    QTest::addColumn<QString>("edition");
    QTest::addColumn<int>("option"); // 0: none chosen
    QTest::addColumn<int>("answer"); // to the backup question, NoAnswer: not asked
    QTest::addColumn<QStringList>("models"); // offered by Applications; none: not shown
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("backupState");

    const int yes = MsgResult::Yes;
    const int no = MsgResult::No;
    const QStringList kalden{"Pump 700", "MX40", "415 / 627", "Splitter Box"};
    const QStringList meridallo{"Pump 700", "Splitter Box"};
    const QStringList zoq{"Pump 700"};
    // edition is CurrentCustomer before the dialog loads; customer and backupState are what OK
    // leaves in the module values.
    QTest::newRow("KALDEN: applications at once")
        << "3030" << 1 << NoAnswer << kalden << "1349" << 2;
    QTest::newRow("KALDEN edition, its own option")
        << "1349" << 1 << NoAnswer << kalden << "1349" << 2;
    QTest::newRow("KALDEN edition, none chosen: KALDEN's, applications at once")
        << "1349" << 0 << NoAnswer << kalden << "1349" << 2;
    QTest::newRow("MERIDALLO, Yes") << "6472" << 2 << yes << meridallo << "6472" << 2;
    QTest::newRow("MERIDALLO edition, none chosen, Yes: MERIDALLO's models")
        << "6472" << 0 << yes << meridallo << "6472" << 2;
    // Answering No sets BackupState to 0 and opens no Applications dialog, but the customer is
    // still taken.
    QTest::newRow("MERIDALLO edition, none chosen, No: MERIDALLO, backup declined")
        << "6472" << 0 << no << QStringList{} << "6472" << 0;
    QTest::newRow("MERIDALLO, No: no applications, backup declined")
        << "3030" << 2 << no << QStringList{} << "6472" << 0;
    // The ZOQ choice leaves an empty CurrentCustomer.
    QTest::newRow("ZOQ, Yes") << "3030" << 3 << yes << zoq << "" << 2;
    QTest::newRow("maker's edition, none chosen: ZOQ's models")
        << "3030" << 0 << yes << zoq << "" << 2;
    QTest::newRow("no option is ZOQ") << "3030" << 0 << no << QStringList{} << "" << 0;
    QTest::newRow("no edition, none chosen: ZOQ") << "" << 0 << no << QStringList{} << "" << 0;
}

void TestCustomers::ok() {
    QFETCH(QString, edition);
    QFETCH(int, option);
    QFETCH(int, answer);
    QFETCH(QStringList, models);
    QFETCH(QString, customer);
    QFETCH(int, backupState);
    mv().CurrentCustomer = edition;
    // Preset to 2, so the rows that expect 0 prove that No changed it.
    mv().BackupState = 2;
    if (answer != NoAnswer)
        m_env->dialogs.expectMsg("Read the calibration parameters before updating?", answer);

    Customers c;
    c.load();
    if (option > 0)
        child<QRadioButton>(c, QStringLiteral("Option%1").arg(option))->setChecked(true);
    child<QToolButton>(c, "cmdOK")->click();

    if (answer != NoAnswer) {
        QCOMPARE(m_env->dialogs.shown().first().style, 36);
        QCOMPARE(m_env->dialogs.shown().first().title, QStringLiteral("Backup Calibration"));
    }
    // Applications is the only modal expected, and only when the row lists models.
    QCOMPARE(m_modals, models.isEmpty() ? QStringList{} : QStringList{"Applications"});
    QCOMPARE(m_models, models);
    QCOMPARE(mv().CurrentCustomer, customer);
    QCOMPARE(int(mv().BackupState), backupState);
    // OK accepts the dialog whatever the backup answer was.
    QCOMPARE(c.result(), int(QDialog::Accepted));
}

void TestCustomers::closeAbandonsJob() {
    mv().CurrentCustomer = "3030";
    mv().BackupState = 2;
    Customers c;
    c.load();
    // An option is chosen before Close, to show that Close discards it: the customer, the backup
    // state and the modal list stay as they were.
    child<QRadioButton>(c, "Option2")->setChecked(true);
    child<QToolButton>(c, "CmdClose")->click();
    QCOMPARE(c.result(), int(QDialog::Rejected));
    QCOMPARE(mv().CurrentCustomer, QStringLiteral("3030"));
    QCOMPARE(int(mv().BackupState), 2);
    QVERIFY(m_modals.isEmpty());
}

QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
