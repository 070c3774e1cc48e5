#include "WindowList.h"

#include "ModuleValues.h"

#include <QFile>
#include <algorithm>

namespace shell {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Steps over the comma or line end at `i` (CR LF counts as one line end).
qsizetype skipTerminator(const QString& text, qsizetype i) {
    if (i >= text.size())
        return i;
    if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
        return i + 2;
    return i + 1;
}

qsizetype terminatorFrom(const QString& text, qsizetype i) {
    while (i < text.size() && text[i] != QLatin1Char(',') && !isLineEnd(text[i]))
        ++i;
    return i;
}

QStringList fieldsOf(const QString& text) {
    QStringList fields;
    qsizetype i = 0;
    for (;;) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            return fields;
        if (text[i] == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0) {
                fields << text.mid(i + 1);
                return fields;
            }
            fields << text.mid(i + 1, close - i - 1);
            // Whatever stands between the closing quote and the comma is dropped.
            i = skipTerminator(text, terminatorFrom(text, close + 1));
            continue;
        }
        const qsizetype end = terminatorFrom(text, i);
        qsizetype last = end;
        while (last > i && isBlank(text[last - 1]))
            --last;
        fields << text.mid(i, last - i);
        i = skipTerminator(text, end);
    }
}

} // namespace

QList<WindowRecord> parseWindowList(const QByteArray& content) {
    const QStringList fields = fieldsOf(QString::fromLatin1(content));
    QList<WindowRecord> records;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        records.append({fields[i], fields[i + 1]});
    return records;
}

QList<WindowRecord> readWindowListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseWindowList(file.readAll());
}

bool isWriteRecord(const WindowRecord& record) {
    return record.win.contains(QLatin1Char('['));
}

bool isNamedRecord(const WindowRecord& record) {
    return !record.win.startsWith(QLatin1Char('['));
}

int readRecordCount(const QList<WindowRecord>& records) {
    return int(std::count_if(records.begin(), records.end(),
                             [](const WindowRecord& r) { return !isWriteRecord(r); }));
}

int namedRecordCount(const QList<WindowRecord>& records) {
    return int(std::count_if(records.begin(), records.end(), isNamedRecord));
}

void storeCalibNames(const QList<WindowRecord>& records) {
    std::size_t k = 0;
    for (const WindowRecord& r : records) {
        if (!isNamedRecord(r))
            continue;
        if (k == mv().CalibNames.size())
            return;
        mv().CalibNames[k++] = r.param;
    }
}

} // namespace shell
