#pragma once

#include "BootCheck.h"
#include "CommPort.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;

namespace platform {
class RuntimeError;
}

namespace programming {

// "Check Bootloader Type": runs the whole bootloader check inside its Load and
// shows the outcome: the bootloader's name and the serial settings at which
// it was left, or "CHECK CONNECTION". The device job loads it, and unloads it
// as soon as Load returns; the results are the module-wide values.
class BootTypeForm : public QWidget, private BootDisplay {
    Q_OBJECT
public:
    // `port` stands in for the serial line (tests); by default the real one.
    explicit BootTypeForm(QWidget* parent = nullptr,
                          std::unique_ptr<platform::CommPort> port = nullptr);
    ~BootTypeForm() override;

    // Shows the window and runs the check to its end.
    void load();
    // Releases the port and closes the window.
    void unload();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString PowerOnDetect();
    void showResult();
    void fail(const platform::RuntimeError& error);

    void setBreakInVisible(bool visible) override;
    void setBreakInCaption(const QString& caption) override;
    void setBreakInCount(int counter) override;
    void paintBreakIn() override;
    void yield() override;

    QFrame* SSPanel1;
    QLabel* LabelType;
    QLabel* SSBootType;
    QLabel* LabelProtocol;
    QLabel* SSComPort;
    QLabel* LabelComm;
    QProgressBar* ProgressBarComm;
    QLabel* Image1;
    QLabel* Image2;
    std::unique_ptr<platform::CommPort> MSComm1;
    BootCheck m_check;
    bool m_checking = false;
    // The break-in's count-down, shown on the bar when it is painted.
    int m_breakInCount = 0;
};

// The device job's bootloader check: loads the window over the main window
// (its Load runs the whole check), then unloads it.
void checkBootloader(QWidget& mainForm);

} // namespace programming
