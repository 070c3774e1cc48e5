#pragma once

#include <QChar>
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

} // namespace platform
