#pragma once

#include "SerialCommPort.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace shell {

// "Configuration": the operator chooses the COM port the program talks
// through. The port is tested by opening it once; only a port that opened is
// stored in "Port". The main window is disabled while this window is open.
class ConfigurationForm : public QWidget {
    Q_OBJECT
public:
    // mainForm is enabled again when this window unloads.
    explicit ConfigurationForm(QWidget* mainForm);

    // Logo rule and the entry of the stored port.
    void load();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_cmdOK_clicked();
    void on_CmdClose_clicked();
    void on_Combo232_currentIndexChanged(int index);

private:
    void unload();

    QGroupBox* FrameSeriale;
    QComboBox* Combo232;
    QLabel* LabelDevice;
    QToolButton* cmdOK;
    QToolButton* CmdClose;
    QLabel* Image1;
    QLabel* Image2;
    platform::SerialCommPort MSComm1;
    QPointer<QWidget> m_mainForm;
};

// The list index of the stored port text: "3" is index 2; a text that is not
// a whole number from 1 to 10 gives -1, no entry chosen.
int portListIndex(const QString& storedPort);

} // namespace shell
