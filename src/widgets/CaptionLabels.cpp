/*
 * Builds labels whose captions change: makeCaption sets the object name and the accessible
 * description but no accessible name, and makePanel starts one empty, then adds a sunken frame and
 * centred text.
 */
#include "CaptionLabels.h"

#include <QLabel>

namespace widgets {

QLabel* makeCaption(QWidget* parent, const QString& name, const QString& text,
                    const QString& purpose) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleDescription(purpose);
    return label;
}

QLabel* makePanel(QWidget* parent, const QString& name, const QString& purpose) {
    QLabel* panel = makeCaption(parent, name, QString(), purpose);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

} // namespace widgets
