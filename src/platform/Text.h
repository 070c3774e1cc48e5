#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace platform {

// Removes blanks (spaces only) at both ends. Other white space, a TAB or a CR,
// stays part of the text: listings, frames and configuration fields keep it.
inline QStringView trimBlanks(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.sliced(from, to - from);
}

// The single-byte code a listing file stores for a character. Listings are
// ANSI files read as Latin-1; a character beyond that range has no code of its
// own and is held as '?', as an ANSI text box would hold it.
inline uchar singleByteCode(QChar c) {
    return c.unicode() <= 0xFF ? static_cast<uchar>(c.unicode()) : static_cast<uchar>('?');
}

// A text received from a device as the operator can read it: in quotes, each
// control character by its code ("<0d>"); "nothing" when it is empty.
inline QString shownText(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("nothing");
    QString shown = QStringLiteral("\"");
    for (QChar c : text)
        shown +=
            c.isPrint() ? QString(c) : QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QChar(u'0'));
    return shown + u'"';
}

} // namespace platform
