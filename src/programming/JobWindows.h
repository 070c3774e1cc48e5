#pragma once

namespace programming {

// Plugs the program's windows into the device job: the customer dialog and
// the bootloader check. The programming window is not there yet, so a job
// that finds a bootloader ends at the main window.
void plugDeviceJobWindows();

} // namespace programming
