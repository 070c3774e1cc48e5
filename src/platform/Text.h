#pragma once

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

} // namespace platform
