/*
 * Reads a listing file whole and splits it into comma- or line-separated items, noting the line
 * each item came from. next hands the items out in order and throws InputPastEndOfFile when they
 * run out. skipEmptyItems drops empty items while keeping each item paired with its line.
 */
#include "ListingItems.h"

#include "RuntimeError.h"

#include <QFile>
#include <QFileInfo>

namespace programming {

using platform::ErrorKind;
using platform::RuntimeError;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsItem(char c) { return c == ',' || c == '\r' || c == '\n'; }

} // namespace

QList<QByteArray> ListingItems::split(const QByteArray& text, QList<qsizetype>* lines) {
    // Line ends and blanks after the last item are no item.
    qsizetype size = text.size();
    while (size > 0 && (isBlank(text[size - 1]) || text[size - 1] == '\r' || text[size - 1] == '\n'))
        --size;
    QList<QByteArray> items;
    if (size == 0)
        return items;
    qsizetype at = 0;
    qsizetype line = 1;
    for (;;) {
        // Only leading blanks are skipped: " a ,b" gives "a " and "b".
        while (at < size && isBlank(text[at]))
            ++at;
        qsizetype end = at;
        while (end < size && !endsItem(text[end]))
            ++end;
        items.append(text.mid(at, end - at));
        if (lines)
            lines->append(line);
        if (end == size)
            return items;
        at = end + 1;
        if (text[end] == ',')
            continue;
        ++line;
        if (text[end] == '\r' && at < size && text[at] == '\n')
            ++at; // CR LF is one line end
    }
}

ListingItems::ListingItems(const QString& path) : m_path(path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened is PathFileAccess rather than FileNotFound.
        const bool missing = !QFileInfo::exists(path);
        throw RuntimeError(missing ? ErrorKind::FileNotFound : ErrorKind::PathFileAccess,
                           QStringLiteral("%1: %2")
                               .arg(missing ? QStringLiteral("File not found")
                                            : QStringLiteral("Cannot read"),
                                    path));
    }
    m_items = split(file.readAll(), &m_lines);
}

void ListingItems::skipEmptyItems() {
    qsizetype kept = 0;
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        // Compacts in place, moving items and their line numbers together so the two lists stay
        // the same length.
        if (m_items[k].isEmpty())
            continue;
        m_items[kept] = m_items[k];
        m_lines[kept] = m_lines[k];
        ++kept;
    }
    m_items.resize(kept);
    m_lines.resize(kept);
}

QByteArray ListingItems::next() {
    if (atEnd())
        throw RuntimeError(ErrorKind::InputPastEndOfFile,
                           QStringLiteral("Input past end of file: %1 ends before its last record")
                               .arg(m_path));
    return m_items[m_next++];
}

} // namespace programming
