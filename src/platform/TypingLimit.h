#pragma once
#include "PlatformExport.h"

class QLineEdit;
class QString;

namespace platform {

// Limits on what the operator puts into a text box, while a text the program
// sets through setProgramText is shown whole. Typing, pasting (by key,
// context menu or middle click), dropping, undo, redo and text set through
// the accessibility interface are held alike: a change the limit refuses
// leaves the box as it was.

// What the operator types stops at `limit` characters; on a longer text an
// edit may shorten it but never lengthen it.
PLATFORM_EXPORT void limitTyping(QLineEdit& box, int limit);

// The operator adds digits only; any other character the box holds was set
// by the program, and may be deleted.
PLATFORM_EXPORT void limitToDigits(QLineEdit& box);

// Shows a text of the program's own in a box, whole, whatever its limit.
PLATFORM_EXPORT void setProgramText(QLineEdit& box, const QString& text);

} // namespace platform
