#pragma once

namespace programming {

// Plugs the program's windows into the device job: the customer dialog, the
// bootloader check and the programming window, which it keeps between jobs.
void plugDeviceJobWindows();

} // namespace programming
