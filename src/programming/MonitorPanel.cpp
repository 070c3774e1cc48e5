/*
 * Carries MonitorDisplay's calls onto the programming window's controls held in `c`. The two log
 * calls go to the shared log window, which the first logged line creates through monitorForm().
 */
#include "MonitorPanel.h"

#include "MonitorForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace programming {

void MonitorPanel::setOperation(const QString& text) {
    c.Operation->setText(text);
}

void MonitorPanel::setBarMaximum(int maximum) {
    c.PBarOperation->setMaximum(maximum);
}

void MonitorPanel::setBarValue(int value) {
    c.PBarOperation->setValue(value);
}

void MonitorPanel::showResult(const QString& caption, QRgb backColor) {
    QLabel& label = *c.EsitoEEpromProgramMonitor;
    label.setText(caption);
    QPalette p = label.palette();
    // The result colour goes in as the label's Window palette role.
    p.setColor(QPalette::Window, QColor::fromRgb(backColor));
    label.setPalette(p);
    label.show();
}

void MonitorPanel::addListPar(const QString& line) {
    monitorForm().addListPar(line);
}

void MonitorPanel::addListParError(const QString& line) {
    monitorForm().addListParError(line);
}

// Timer1 starts last, after every control already shows the end state.
void MonitorPanel::showRestart() {
    c.CRCCommand->setText(monitortexts::LogCaption);
    c.StartCommand->setEnabled(false);
    c.Operation->setText(monitortexts::RestartOperation);
    c.TextOperation->setText(monitortexts::RestartText);
    c.PBarOperation->hide();
    c.TextOperation->show();
    c.Timer1->start();
}

void MonitorPanel::beep() {
    QApplication::beep();
}

} // namespace programming
