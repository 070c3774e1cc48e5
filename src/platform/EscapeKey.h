#pragma once
#include "PlatformExport.h"

class QDialog;

namespace platform {

// A window without a Cancel key: Escape does nothing on it, wherever the
// focus is, instead of closing it as a dialog's Escape would. The close box
// and the window's own buttons close it as before.
PLATFORM_EXPORT void ignoreEscape(QDialog& window);

} // namespace platform
