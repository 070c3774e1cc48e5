/*
 * Builds the parameter-listing log window with its write list and its verify list, and keeps one
 * instance in a guarded pointer. monitorForm() creates it on first use, and showMonitorForm() runs
 * it modally and then deletes it. QPointer turns null once the form is deleted, which is what
 * monitorFormLoaded() reports.
 */
#include "MonitorForm.h"

#include "Controls.h"
#include "Dialogs.h"
#include "Twips.h"

#include <QListWidget>
#include <QPointer>

namespace programming {

namespace {

// Not owned by anything that outlives the application: discarded on close.
QPointer<MonitorForm> theForm;

} // namespace

MonitorForm::MonitorForm() {
    setObjectName("MonitorForm");
    setWindowTitle(QStringLiteral("Parameter Listing"));
    setAccessibleName(windowTitle());
    // Sizes and positions here are in twips, converted by the platform helpers.
    platform::resizeTwips(*this, 8895, 5865);

    ListPar = widgets::named(new QListWidget(this), "ListPar", QStringLiteral("Write log"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    ListPar->setFont(arial);
    platform::setTwipsGeometry(*ListPar, 120, 120, 8655, 2790);
    ListParError =
        widgets::named(new QListWidget(this), "ListParError", QStringLiteral("Verify differences"));
    platform::setTwipsGeometry(*ListParError, 120, 3000, 8655, 2595);
}

void MonitorForm::addListPar(const QString& line) {
    ListPar->addItem(line);
}

void MonitorForm::addListParError(const QString& line) {
    ListParError->addItem(line);
}

MonitorForm& monitorForm() {
    if (!theForm)
        theForm = new MonitorForm;
    return *theForm;
}

void showMonitorForm(QWidget* over) {
    MonitorForm& form = monitorForm();
    // Not a child of the window it shows over: it outlives that window.
    if (over)
        form.move(over->geometry().center() - form.rect().center());
    platform::dialogs().execModal(form);
    unloadMonitorForm();
}

bool monitorFormLoaded() {
    return !theForm.isNull();
}

void unloadMonitorForm() {
    // With no form, data() is null and the delete does nothing. After the delete theForm reads
    // null, so the next monitorForm() builds a fresh, empty window.
    delete theForm.data();
}

} // namespace programming
