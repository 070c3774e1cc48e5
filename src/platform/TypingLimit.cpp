#include "TypingLimit.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace platform {

namespace {

// Every change of the operator is held to the limit or to the length the
// box's text has at that moment. A validator sees every change, whatever its
// way in (keys, the context menu, a drop, the undo() and redo() slots), but Qt
// takes back a change called Invalid only for typing, pasting and dropping: an
// undo or a redo that fails is kept, and the box, now holding an invalid text,
// takes nothing back after it either. So a lengthening change is answered
// with the text shown before, which Qt sets in its place on every path alike,
// at the cost of the box's undo history.
// The program's texts pass whole: setText clears the undo history before it
// validates, while every change of the operator, undo and redo included,
// leaves some. The "modified" flag would not do: an undo back to the
// program's text clears it.
class TypingLimit final : public QValidator {
public:
    TypingLimit(QLineEdit& box, int limit)
        : QValidator(&box), m_box(box), m_limit(limit), m_shown(box.text()),
          m_cursor(box.cursorPosition()) {
        connect(&box, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_shown = text; });
        connect(&box, &QLineEdit::cursorPositionChanged, this,
                [this](int, int now) { m_cursor = now; });
    }

    State validate(QString& input, int& pos) const override {
        const bool setByProgram = !m_box.isUndoAvailable() && !m_box.isRedoAvailable();
        if (setByProgram || input.size() <= std::max<qsizetype>(m_limit, m_shown.size()))
            return Acceptable;
        input = m_shown;
        pos = std::min<int>(m_cursor, m_shown.size());
        return Acceptable;
    }

private:
    const QLineEdit& m_box;
    const int m_limit;
    QString m_shown;
    int m_cursor;
};

} // namespace

void limitTyping(QLineEdit& box, int limit) {
    box.setValidator(new TypingLimit(box, limit));
}

} // namespace platform
