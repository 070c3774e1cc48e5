#pragma once

#include "DeviceJob.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace shell {

// The main window: three picture buttons, "Config Program", "Device Program"
// and "Exit Program", under the edition's logo. It stays for the whole run.
class MainForm : public QWidget {
    Q_OBJECT
public:
    // jobWindows: the owner of the device job's windows; it outlives the window.
    explicit MainForm(DeviceJobWindows& jobWindows, QWidget* parent = nullptr);

    // Clears the run's flags, decides the edition (storing one on the first
    // start) and applies the logo rule.
    void load();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_CmdConfig_clicked();
    void on_CmdProg_clicked();
    void on_CmdExit_clicked();

private:
    QToolButton* addCommand(const QString& name, const QString& picture, const QString& caption,
                            int top);
    void setCommandsEnabled(bool enabled);

    QToolButton* CmdConfig;
    QToolButton* CmdProg;
    QToolButton* CmdExit;
    QLabel* Image1;
    QLabel* Image2;
    DeviceJob m_job;
};

} // namespace shell
