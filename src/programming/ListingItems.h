#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace programming {

// A listing read item by item, the way program listings, EEPROM images and
// parameter listings are read: an item ends at a line end (CR LF, LF or CR)
// or at a comma, and its leading blanks are dropped. Line ends after the
// last item make no further item. The file is read in one go and closed.
class ListingItems {
public:
    // RuntimeError (FileNotFound, PathFileAccess) naming the file when it
    // cannot be read.
    explicit ListingItems(const QString& path);

    // Blank lines hold no record: a download drops them rather than send
    // nothing and wait for an answer to it.
    void skipEmptyItems();

    const QString& path() const { return m_path; }
    const QList<QByteArray>& items() const { return m_items; }
    // The 1-based line of the file on which item `index` begins.
    qsizetype line(qsizetype index) const { return m_lines[index]; }
    qsizetype count() const { return m_items.size(); }
    bool atEnd() const { return m_next >= m_items.size(); }
    // RuntimeError(InputPastEndOfFile) naming the file once every item was read.
    QByteArray next();

    // The items of `text`; with `lines`, the 1-based line each begins on.
    static QList<QByteArray> split(const QByteArray& text, QList<qsizetype>* lines = nullptr);

private:
    QString m_path;
    QList<QByteArray> m_items;
    QList<qsizetype> m_lines;
    qsizetype m_next = 0;
};

// An S-record listing's header (S0) or end (S9) record: a download sends it
// without awaiting its acknowledgement as a record's.
inline bool isHeaderOrEnd(const QByteArray& item) {
    return item.startsWith("S0") || item.startsWith("S9");
}

} // namespace programming
