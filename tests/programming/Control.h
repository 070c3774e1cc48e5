#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A window's control by its name; a control that is missing stops the test.
template <typename T> T& control(const QObject& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return *found;
}
