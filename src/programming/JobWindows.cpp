#include "JobWindows.h"

#include "BootTypeForm.h"
#include "Customers.h"
#include "DeviceJob.h"

namespace programming {

void plugDeviceJobWindows() {
    shell::DeviceJobWindows& windows = shell::deviceJobWindows();
    windows = {};
    windows.showCustomers = shell::showCustomers;
    windows.checkBootloader = checkBootloader;
}

} // namespace programming
