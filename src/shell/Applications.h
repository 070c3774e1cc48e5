#pragma once

#include "CalibrationReader.h"
#include "CommPort.h"
#include "ConfigFile.h"

#include <QDialog>
#include <QList>
#include <memory>

class QComboBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace platform {
class ListingBox;
class RuntimeError;
} // namespace platform

namespace shell {

class ComPanel;

// "Applications": offers the customer's device models from config.cfg, one
// option each, and on OK takes the chosen model, backs up the controller's
// calibration and identification when the operator agrees, and for the
// KALDEN edition makes the closing writes before it closes.
class Applications : public QDialog, private BackupDisplay {
    Q_OBJECT
public:
    // port: the dialog's serial port; the real one unless a test gives another.
    explicit Applications(QWidget* parent = nullptr,
                          std::unique_ptr<platform::CommPort> port = nullptr);
    ~Applications() override;

    // Logos, config.cfg, and one option per device entry of the customer.
    void load();

public slots:
    // Closing the dialog does nothing while OK's run is in progress.
    void reject() override;

private slots:
    void on_cmdOK_clicked();

private:
    void runBackup(int chosen);
    // Steps from the connection to the names stored; false when the Click
    // ended (no connection, or the port failed).
    bool backUpCalibration();
    void ReadCalibration();
    QList<WindowRecord> listedRecords() const;
    void fillLists(const QList<WindowRecord>& records);
    QRadioButton* addOption(int entry);
    int chosenOption() const;
    void checkConnectionFailed();
    void portFailed(const platform::RuntimeError& error);
    void unload();

    void showProbes(bool shown) override;
    void setProbeBar(int value, int maximum) override;
    void yieldOnce() override;

    QList<QRadioButton*> Option1;
    platform::ListingBox* RichTextBox1;
    QToolButton* cmdOK;
    ComPanel* SSComPort;
    QLabel* Image1;
    QLabel* Image2;
    QComboBox* cbWin;
    QComboBox* cbParam;
    std::unique_ptr<platform::CommPort> m_port;
    platform::CommPort& MSComm1;
    CalibrationReader m_reader;
    // The device entries, one per Option1 element.
    QList<DeviceEntry> m_entries;
    bool m_running = false;
};

} // namespace shell
