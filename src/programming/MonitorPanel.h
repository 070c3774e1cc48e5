#pragma once

#include "MonitorDownload.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace programming {

// The programming window's controls that show a parameter download.
struct MonitorControls {
    QLabel* Operation;
    QProgressBar* PBarOperation;
    QLabel* EsitoEEpromProgramMonitor;
    QLineEdit* TextOperation;
    QPushButton* CRCCommand;
    QPushButton* StartCommand;
    QTimer* Timer1;
};

// The download as the programming window shows it: its label, bar, result
// label and end state, the log lines in the log window, the system beep.
class MonitorPanel : public MonitorDisplay {
public:
    explicit MonitorPanel(const MonitorControls& controls) : c(controls) {}

    void setOperation(const QString& text) override;
    void setBarMaximum(int maximum) override;
    void setBarValue(int value) override;
    void showResult(const QString& caption, QRgb backColor) override;
    void addListPar(const QString& line) override;
    void addListParError(const QString& line) override;
    void showRestart() override;
    void beep() override;

private:
    MonitorControls c;
};

} // namespace programming
