// What screen readers and automation find in the shell's windows: each
// window as a window, and a name on every control, picture and bar in it.
#include "AccessibleNames.h"
#include "JobSteps.h"
#include "ConfigurationForm.h"
#include "MainForm.h"
#include "ModuleValues.h"
#include "PresentationForm.h"
#include "Settings.h"
#include "ShellWindows.h"
#include "TestEnvironment.h"

#include <QTest>
#include <QToolButton>
#include <optional>

using shell::ConfigurationForm;
using shell::MainForm;
using shell::PresentationForm;

// Each row builds one shell window under one customer edition, shows it, and checks three things:
// its accessible role, that its accessible name equals its title, and that every control inside it
// has a name.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windows_data();
    void windows();

private:
    // Optional so that init builds a fresh environment for every row and cleanup drops it once the
    // windows are gone.
    std::optional<TestEnvironment> m_env;
    JobSteps m_steps;
};

void TestAccessibility::init() {
    m_env.emplace();
    resetModuleValues();
}

// The windows delete themselves only when closed, and rows only show them, so each kind is removed
// here before the environment it was built under is reset.
void TestAccessibility::cleanup() {
    deleteWindows<ConfigurationForm>();
    deleteWindows<PresentationForm>();
    deleteWindows<MainForm>();
    m_env.reset();
}

void TestAccessibility::windows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QAccessible::Role>("role");

    // Every window is checked once per edition, "1349" and "6472": the splash and the main window
    // as a Window, the port window as a Dialog.
    for (const QString customer : {"1349", "6472"}) {
        QTest::addRow("splash, edition %s", qPrintable(customer))
            << "PresentationForm" << customer << QAccessible::Window;
        QTest::addRow("main window, edition %s", qPrintable(customer))
            << "MainForm" << customer << QAccessible::Window;
        QTest::addRow("port window, edition %s", qPrintable(customer))
            << "ConfigurationForm" << customer << QAccessible::Dialog;
    }
}

void TestAccessibility::windows() {
    QFETCH(QString, window);
    QFETCH(QString, customer);
    QFETCH(QAccessible::Role, role);
    // The customer is saved before any window is built, so load() sees this row's edition.
    platform::saveSetting("Settings", "Customer", customer);

    QWidget* shown = nullptr;
    if (window == "PresentationForm") {
        auto* splash = new PresentationForm(m_steps);
        splash->load();
        shown = splash;
    } else {
        auto* main = new MainForm(m_steps);
        main->load();
        shown = main;
        // The port window is reached the way a user reaches it: the main window is shown, its
        // CmdConfig button clicked, and the first top-level ConfigurationForm taken; the QVERIFY
        // fails the row when the click opened none.
        if (window == "ConfigurationForm") {
            main->show();
            QTest::mouseClick(main->findChild<QToolButton*>("CmdConfig"), Qt::LeftButton);
            shown = openWindows<ConfigurationForm>().value(0);
            QVERIFY(shown);
        }
    }
    shown->show();

    QCOMPARE(accessibleRole(*shown), role);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown);
    QCOMPARE(iface->text(QAccessible::Name), shown->windowTitle());
    const QStringList unnamed = unnamedInWindow(*shown);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
