#include "TypingLimit.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace platform {

namespace {

// A validator checks what the program sets as well as what is typed, and a
// refused setText would be kept anyway but leave the box refusing nothing
// afterwards: the program's texts pass unchecked (the box holds no edit of
// the operator then), and the operator's edits are held to the limit or to
// the length the text already has.
class TypingLimit final : public QValidator {
public:
    TypingLimit(QLineEdit& box, int limit)
        : QValidator(&box), m_box(box), m_limit(limit), m_length(box.text().size()) {
        connect(&box, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_length = text.size(); });
    }

    State validate(QString& input, int&) const override {
        if (!m_box.isModified())
            return Acceptable;
        return input.size() <= std::max<qsizetype>(m_limit, m_length) ? Acceptable : Invalid;
    }

private:
    const QLineEdit& m_box;
    const int m_limit;
    qsizetype m_length;
};

} // namespace

void limitTyping(QLineEdit& box, int limit) {
    box.setValidator(new TypingLimit(box, limit));
}

} // namespace platform
