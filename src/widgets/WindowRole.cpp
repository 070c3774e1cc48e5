/*
 * Makes chosen plain widgets reach accessibility clients as a window or dialog. announceAsWindow
 * marks a widget with a dynamic property, and on its first call it installs a factory that Qt asks
 * for each object's interface. The factory answers only for marked widgets.
 */
#include "WindowRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace widgets {

namespace {

const char* const Announced = "announcedAsWindow";

QAccessibleInterface* windowInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Returning null for an unmarked object or a non-widget leaves it to Qt's other factories and
    // its default interfaces.
    if (!widget || !widget->property(Announced).toBool())
        return nullptr;
    return new QAccessibleWidget(widget, widget->windowType() == Qt::Dialog ? QAccessible::Dialog
                                                                            : QAccessible::Window);
}

} // namespace

void announceAsWindow(QWidget& window) {
    // A function-local static is initialised once, thread-safely, so the factory is installed only
    // on the first call however many windows are announced.
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window.setProperty(Announced, true);
}

} // namespace widgets
