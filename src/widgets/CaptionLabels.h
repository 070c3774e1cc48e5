#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace widgets {

// A label whose caption changes while its window is open: screen readers take
// the caption itself as its name, so they read what the operator sees, and
// what the label is for as its description (all they have while it is empty).
QLabel* makeCaption(QWidget* parent, const QString& name, const QString& text,
                    const QString& purpose = QString());

// A 3D panel showing such a caption in its middle.
QLabel* makePanel(QWidget* parent, const QString& name, const QString& purpose);

} // namespace widgets
