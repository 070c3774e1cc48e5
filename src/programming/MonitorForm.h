#pragma once

#include <QDialog>

class QListWidget;

namespace programming {

// "Parameter Listing": the log of the parameter downloads. ListPar holds the
// write log, ListParError the verify header and the differences. Both lists
// only grow; the window lives hidden across programming windows and device
// jobs until the operator closes it after a LOG press.
class MonitorForm : public QDialog {
    Q_OBJECT
public:
    MonitorForm();

    void addListPar(const QString& line);
    void addListParError(const QString& line);

    QListWidget* ListPar;
    QListWidget* ListParError;
};

// The one log window, created hidden on first use.
MonitorForm& monitorForm();
// LOG: shows the log window modally over `over`; once the operator closed
// it, it is discarded with both lists, so the next use starts empty.
void showMonitorForm(QWidget* over = nullptr);
// Whether the log window exists (lines were logged and it was not closed).
bool monitorFormLoaded();
// Discards the log window (the program's end, tests).
void unloadMonitorForm();

} // namespace programming
