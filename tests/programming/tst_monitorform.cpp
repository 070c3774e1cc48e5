// The log window "Parameter Listing": its layout, and its life from the first
// logged line to the operator closing it after a LOG press.
#include "MonitorForm.h"
#include "MonitorRecorder.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QListWidget>
#include <QTest>

using namespace programming;

class TestMonitorForm : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and unloads the window, so each test starts with none loaded;
    // livesHiddenUntilClosedAfterLog relies on that at its first check.
    void cleanup() { unloadMonitorForm(); }
    void layout();
    void accessible();
    void livesHiddenUntilClosedAfterLog();
};

void TestMonitorForm::layout() {
    MonitorForm& form = monitorForm();
    QCOMPARE(form.windowTitle(), QString("Parameter Listing"));
    // Sizes and positions are compared in twips, not pixels, through platform::twipsGeometry.
    QCOMPARE(platform::twipsGeometry(form).size(), QSize(8895, 5865));
    QCOMPARE(platform::twipsGeometry(*form.ListPar), QRect(120, 120, 8655, 2790));
    QCOMPARE(platform::twipsGeometry(*form.ListParError), QRect(120, 3000, 8655, 2595));
    QCOMPARE(form.ListPar->font().family(), QString("Arial"));
    QCOMPARE(form.ListPar->font().pointSizeF(), 8.25);
    // The error list keeps the window's own font, unlike ListPar with its Arial 8.25.
    QCOMPARE(form.ListParError->font(), form.font());
    // No button of any kind is among the window's children.
    QVERIFY(form.findChildren<QAbstractButton*>().isEmpty());
}

void TestMonitorForm::accessible() {
    MonitorForm& form = monitorForm();
    form.show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QString("Parameter Listing"));
    for (QListWidget* list : {form.ListPar, form.ListParError}) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list);
        QVERIFY(item);
        // Each list must carry a non-empty accessible name; a failure is labelled with the list's
        // objectName.
        QVERIFY2(!item->text(QAccessible::Name).isEmpty(), qPrintable(list->objectName()));
    }
}

void TestMonitorForm::livesHiddenUntilClosedAfterLog() {
    TestEnvironment env;
    QVERIFY(!monitorFormLoaded());
    MonitorRecorder display;
    display.addListPar("first download");
    QVERIFY(monitorFormLoaded());
    // The first logged line loads the window but leaves it hidden.
    QVERIFY(!monitorForm().isVisible());
    display.addListPar("second download");
    display.addListParError("a difference");

    QStringList seen;
    // Acts for the operator: when the window is shown modally, the handler copies the lines of
    // both lists and returns Rejected, as closing the window would.
    env.dialogs.onModal([&](QDialog& dialog) {
        seen = MonitorRecorder::lines(*static_cast<MonitorForm&>(dialog).ListPar);
        seen += MonitorRecorder::lines(*static_cast<MonitorForm&>(dialog).ListParError);
        return int(QDialog::Rejected);
    });
    showMonitorForm();
    QCOMPARE(seen, (QStringList{"first download", "second download", "a difference"}));
    // Closing the window unloads it, and its lines with it.
    QVERIFY(!monitorFormLoaded());

    // After the operator closed it, LOG shows an empty log.
    showMonitorForm();
    // seen is overwritten, not appended to, on each showing, so empty means the newly loaded
    // window held no lines.
    QVERIFY(seen.isEmpty());
}

QTEST_MAIN(TestMonitorForm)
#include "tst_monitorform.moc"
