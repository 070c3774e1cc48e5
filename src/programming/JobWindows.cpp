#include "JobWindows.h"

#include "BootTypeForm.h"
#include "Customers.h"
#include "DeviceJob.h"
#include "ProgramFormNEW.h"
#include "ShowProgramForm.h"

#include <memory>

namespace programming {

void plugDeviceJobWindows() {
    shell::DeviceJobWindows& windows = shell::deviceJobWindows();
    windows = {};
    windows.showCustomers = shell::showCustomers;
    windows.checkBootloader = checkBootloader;
    auto kept = std::make_shared<QPointer<ProgramFormNEW>>();
    windows.showProgramForm = [kept](QWidget& mainForm) { showProgramForm(mainForm, *kept); };
}

} // namespace programming
