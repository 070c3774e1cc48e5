#pragma once

#include <QCheckBox>
#include <QScopedValueRollback>

namespace programming {

// An option check box of the programming window. Every change of its value
// runs its Click (the `clicked` signal) just as an operator's click does:
// a value set from code, and a tick given through the accessibility
// interface (a screen reader's or a test robot's toggle, which changes the
// value without a click). Setting the value it already has runs nothing.
class OptionBox : public QCheckBox {
public:
    OptionBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
        connect(this, &QAbstractButton::toggled, this, [this](bool ticked) {
            if (!m_clicking)
                emit clicked(ticked);
        });
    }

    void setValue(bool ticked) { setChecked(ticked); }

protected:
    // A click changes the value here and then sends `clicked` itself.
    void nextCheckState() override {
        const QScopedValueRollback<bool> clicking(m_clicking, true);
        QCheckBox::nextCheckState();
    }

private:
    bool m_clicking = false;
};

} // namespace programming
