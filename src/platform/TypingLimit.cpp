#include "TypingLimit.h"

#include <QLineEdit>
#include <QScopedValueRollback>
#include <QValidator>
#include <algorithm>
#include <functional>

namespace platform {

namespace {

// Whether an edit of the operator may stand, given the text shown before it
// and the text it would leave.
using EditRule = std::function<bool(const QString& shown, const QString& edited)>;

// Every change of the operator is held to a rule on the text the box shows at
// that moment. A validator sees every change, whatever its way in (keys, the
// context menu, a middle click, a drop, the undo() and redo() slots), but Qt
// takes back a change called Invalid only for typing, pasting and dropping: an
// undo or a redo that fails is kept, and the box, now holding an invalid text,
// takes nothing back after it either. So a refused change is answered with
// the text shown before, which Qt sets in its place on every path alike, at
// the cost of the box's undo history.
// The program's texts pass whole, but only those it sets through
// setProgramText: a plain setText is also how the accessibility interface
// sets or inserts text for the operator, so it is held to the rule too.
class EditHold final : public QValidator {
public:
    EditHold(QLineEdit& box, EditRule accepts)
        : QValidator(&box), m_box(box), m_accepts(std::move(accepts)), m_shown(box.text()),
          m_cursor(box.cursorPosition()) {
        connect(&box, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_shown = text; });
        connect(&box, &QLineEdit::cursorPositionChanged, this,
                [this](int, int now) { m_cursor = now; });
    }

    State validate(QString& input, int& pos) const override {
        if (m_programSets || m_accepts(m_shown, input))
            return Acceptable;
        input = m_shown;
        pos = std::min<int>(m_cursor, m_shown.size());
        return Acceptable;
    }

    void setProgramText(const QString& text) {
        const QScopedValueRollback<bool> program(m_programSets, true);
        m_box.setText(text);
    }

private:
    QLineEdit& m_box;
    const EditRule m_accepts;
    bool m_programSets = false;
    QString m_shown;
    int m_cursor;
};

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The characters other than digits, in order.
QString otherThanDigits(const QString& text) {
    QString others;
    for (const QChar c : text)
        if (!isDigit(c))
            others += c;
    return others;
}

// Whether `part` is `whole` with some characters left out.
bool leavesOut(const QString& whole, const QString& part) {
    qsizetype at = 0;
    for (const QChar c : whole)
        if (at < part.size() && part[at] == c)
            ++at;
    return at == part.size();
}

} // namespace

void setProgramText(QLineEdit& box, const QString& text) {
    if (auto* hold = dynamic_cast<EditHold*>(const_cast<QValidator*>(box.validator())))
        hold->setProgramText(text);
    else
        box.setText(text);
}

void limitTyping(QLineEdit& box, int limit) {
    box.setValidator(new EditHold(box, [limit](const QString& shown, const QString& edited) {
        return edited.size() <= std::max<qsizetype>(limit, shown.size());
    }));
}

void limitToDigits(QLineEdit& box) {
    box.setValidator(new EditHold(box, [](const QString& shown, const QString& edited) {
        return leavesOut(otherThanDigits(shown), otherThanDigits(edited));
    }));
}

} // namespace platform
