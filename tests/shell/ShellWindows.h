#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QWidget>

// The shell's windows are top-level and delete themselves when closed: these
// find them, and remove what a test left behind.
template <typename Window> QList<Window*> openWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && !window->parentWidget())
            found << window;
    return found;
}

template <typename Window> void deleteWindows() {
    qDeleteAll(openWindows<Window>());
}
