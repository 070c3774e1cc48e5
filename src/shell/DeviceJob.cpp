#include "DeviceJob.h"

#include "ModuleValues.h"
#include "Settings.h"
#include "SharedNames.h"

#include <QScopedValueRollback>
#include <QWidget>

namespace shell {

DeviceJobWindows::~DeviceJobWindows() = default;

void endJobAtMainForm(QWidget& mainForm) {
    mv().CurrentCustomer = platform::getSetting("Settings", "Customer");
    mainForm.show();
    mainForm.raise();
    mainForm.activateWindow();
}

void DeviceJob::run() {
    if (m_running)
        return;
    const QScopedValueRollback<bool> running(m_running, true);
    try {
        runSteps();
    } catch (...) {
        // Left with the job's customer, the next job would offer only that one.
        endJobAtMainForm(m_mainForm);
        throw;
    }
}

void DeviceJob::runSteps() {
    mv().BackupState = backupstate::Undecided;
    forgetCalibrationBackup();
    m_windows.showCustomers(m_mainForm);
    if (mv().BackupState == backupstate::Undecided)
        return endJobAtMainForm(m_mainForm);

    m_windows.checkBootloader(m_mainForm);
    // The programming window ends the job itself.
    if (mv().BootType == NewBoot)
        return m_windows.showProgramForm(m_mainForm);
    endJobAtMainForm(m_mainForm);
}

} // namespace shell
