#pragma once
#include "PlatformExport.h"

class QLineEdit;

namespace platform {

// A text box's limit on typing: what the operator types stops at `limit`
// characters, while a text the program sets is shown whole, however long.
// On a longer text an edit may shorten it but never lengthen it. Typing,
// pasting, dropping, undo and redo are held alike.
PLATFORM_EXPORT void limitTyping(QLineEdit& box, int limit);

} // namespace platform
