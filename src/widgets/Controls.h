#pragma once

#include <QString>
#include <chrono>

class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace widgets {

// Every control carries its name for tests and, where one is given, a name
// for screen readers; without one they take the control's own caption.
template <typename W>
W* named(W* widget, const QString& name, const QString& accessible = QString()) {
    widget->setObjectName(name);
    if (!accessible.isEmpty())
        widget->setAccessibleName(accessible);
    return widget;
}

// A label whose caption never changes, named for screen readers by that
// caption without its surrounding blanks (a caption that changes: makeCaption).
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);

// A frame named by its title.
QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& title);

QLineEdit* makeText(QWidget* parent, const QString& name, const QString& accessible);

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& accessible);

// A progress bar at 0 that shows no percentage.
QProgressBar* makeBar(QWidget* parent, const QString& name, const QString& accessible);

// A window's timer. A coarse timer may fire up to 5 % early; these keep
// their interval.
QTimer* makeTimer(QObject* parent, const QString& name, std::chrono::milliseconds interval);

} // namespace widgets
