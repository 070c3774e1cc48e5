#include "EscapeKey.h"

#include <QDialog>
#include <QKeyEvent>

namespace platform {

namespace {

// Sees the key presses that reach the window, its controls' unused ones
// included, before the dialog's own handling turns Escape into a close.
class EscapeIgnored final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void ignoreEscape(QDialog& window) {
    window.installEventFilter(new EscapeIgnored(&window));
}

} // namespace platform
