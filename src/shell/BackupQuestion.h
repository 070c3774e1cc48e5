#pragma once

namespace shell {

// Asks whether to read the calibration before the upgrade; true for Yes.
// The customer and the applications dialogs ask it alike.
bool askBackupCalibration();

} // namespace shell
