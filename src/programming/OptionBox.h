#pragma once

#include <QCheckBox>

namespace programming {

// An option check box of the programming window. Setting its value from code
// runs its Click (the `clicked` signal) just as an operator's click does, but
// only when the value changes; also while the box is disabled.
class OptionBox : public QCheckBox {
public:
    OptionBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

    void setValue(bool ticked) {
        if (isChecked() == ticked)
            return;
        setChecked(ticked);
        emit clicked(ticked);
    }
};

} // namespace programming
