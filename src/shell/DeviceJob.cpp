#include "DeviceJob.h"

#include "ModuleValues.h"
#include "Settings.h"
#include "SharedNames.h"

#include <QScopedValueRollback>
#include <QWidget>

namespace shell {

namespace {

// Ends a device job at the main window: the stored edition is current again
// and the main window comes to the front.
void endJobAtMainForm(QWidget& mainForm) {
    mv().CurrentCustomer = platform::getSetting("Settings", "Customer");
    mainForm.show();
    mainForm.raise();
    mainForm.activateWindow();
}

} // namespace

DeviceJobWindows::~DeviceJobWindows() = default;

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
    // However the job ended (abandoned, no bootloader, the programming window
    // left by EXIT, its close box, or hidden by an abandoned calibration
    // import), the next customer dialog lays itself out from the stored code.
    endJobAtMainForm(m_mainForm);
}

void DeviceJob::runSteps() {
    mv().BackupState = backupstate::Undecided;
    forgetCalibrationBackup();
    m_windows.showCustomers(m_mainForm);
    if (mv().BackupState == backupstate::Undecided)
        return;
    m_windows.checkBootloader(m_mainForm);
    if (mv().BootType == NewBoot)
        m_windows.showProgramForm(m_mainForm);
}

} // namespace shell
