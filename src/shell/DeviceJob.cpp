#include "DeviceJob.h"

#include "ModuleValues.h"
#include "Settings.h"

#include <QScopedValueRollback>
#include <QWidget>

namespace shell {

namespace {

// BackupState while the customer and applications dialogs have not decided.
constexpr std::uint8_t BackupUndecided = 2;

void runStep(const std::function<void(QWidget&)>& step, QWidget& mainForm) {
    if (step)
        step(mainForm);
}

} // namespace

DeviceJobWindows& deviceJobWindows() {
    static DeviceJobWindows windows;
    return windows;
}

void DeviceJob::run() {
    if (m_running)
        return;
    const QScopedValueRollback<bool> running(m_running, true);
    const DeviceJobWindows& windows = deviceJobWindows();

    mv().BackupState = BackupUndecided;
    runStep(windows.showCustomers, m_mainForm);
    if (mv().BackupState == BackupUndecided) {
        endAtMainForm();
        return;
    }

    runStep(windows.checkBootloader, m_mainForm);
    // The programming window ends the job itself; without it the job ends here.
    if (mv().BootType == QStringLiteral("NEWBOOT") && windows.showProgramForm) {
        windows.showProgramForm(m_mainForm);
        return;
    }
    endAtMainForm();
}

void DeviceJob::endAtMainForm() {
    mv().CurrentCustomer = platform::getSetting("Settings", "Customer");
    m_mainForm.show();
    m_mainForm.raise();
    m_mainForm.activateWindow();
}

} // namespace shell
