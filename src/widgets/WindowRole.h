#pragma once

class QWidget;

namespace widgets {

// A window built on a plain widget reaches screen readers and automation as
// a filler panel; once announced it reaches them as a window, or as a dialog
// when it carries the Qt::Dialog flag. Call from the window's constructor.
void announceAsWindow(QWidget& window);

} // namespace widgets
