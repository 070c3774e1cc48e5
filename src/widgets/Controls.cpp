/*
 * Factory functions that create Qt controls owned by a parent, each passing through named() for
 * its object name and, when one is given, its accessible name. The timer instead gets only its
 * object name, the precise type and its interval, and is not started.
 */
#include "Controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace widgets {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    // The accessible name is the trimmed caption, so blanks padding a caption for layout are not
    // read aloud; an all-blank caption trims to empty, which named() skips, leaving Qt's default
    // name.
    return named(new QLabel(text, parent), name, text.trimmed());
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& title) {
    return named(new QGroupBox(title, parent), name, title);
}

QLineEdit* makeText(QWidget* parent, const QString& name, const QString& accessible) {
    return named(new QLineEdit(parent), name, accessible);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& accessible) {
    return named(new QPushButton(caption, parent), name, accessible);
}

QProgressBar* makeBar(QWidget* parent, const QString& name, const QString& accessible) {
    QProgressBar* bar = named(new QProgressBar(parent), name, accessible);
    bar->setTextVisible(false);
    bar->setValue(0);
    return bar;
}

QTimer* makeTimer(QObject* parent, const QString& name, std::chrono::milliseconds interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    return timer;
}

} // namespace widgets
