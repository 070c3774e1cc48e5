#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>

// What a screen reader finds in a window: every control an operator can
// reach, every picture and every progress bar must carry a name.
inline QStringList unnamedInWindow(QWidget& window) {
    static const QList<QAccessible::Role> named = {
        QAccessible::PushButton, QAccessible::CheckBox,   QAccessible::RadioButton,
        QAccessible::ComboBox,   QAccessible::SpinBox,    QAccessible::EditableText,
        QAccessible::Slider,     QAccessible::List,       QAccessible::Table,
        QAccessible::Graphic,    QAccessible::ProgressBar};
    QStringList unnamed;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // A combo box's list is a window of its own, named by the combo box.
        if (widget->window() != &window)
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        const bool reachable = widget->focusPolicy() & Qt::TabFocus;
        if (iface && (reachable || named.contains(iface->role())) &&
            iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(widget->objectName(),
                                                     widget->metaObject()->className());
    }
    return unnamed;
}

inline QAccessible::Role accessibleRole(QWidget& widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    return iface ? iface->role() : QAccessible::NoRole;
}
