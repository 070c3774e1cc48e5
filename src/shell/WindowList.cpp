/*
 * Checks and reads window list files and answers questions about their records. parseWindowList
 * hands each line to lineProblem, which splits it with fieldsOf, pairs the fields into records and
 * checks each through recordProblem. The first bad line discards every record and is reported by
 * number, text and cause, which readWindowListFile turns into a WindowListError. The other
 * functions classify, count and store records and pick the writes a stopped reading still owes.
 */
#include "WindowList.h"

#include "LinkLimits.h"
#include "ListingText.h"
#include "ModuleValues.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "Text.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace shell {

namespace {

// 32767, the largest window recordWindow can return; it is quoted in the range message.
constexpr int MaxWindow = std::numeric_limits<std::int16_t>::max();
// A request frame holds its window digits, four characters of framing and
// the data.
constexpr int FramingChars = 4;

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An empty line counts as blank too, since all_of holds on no characters.
bool isBlankLine(const QString& line) {
    return std::all_of(line.begin(), line.end(), isBlank);
}

// The fields of one line. `unclosed` tells that a quote runs to the line's end.
QStringList fieldsOf(const QString& line, bool& unclosed) {
    // Example: `319,PART_NUMBER  ` gives "319" and "PART_NUMBER"; `a,,b` gives "a", "" and "b";
    // `a,` gives only "a", because the scan ends when nothing follows the comma.
    QStringList fields;
    unclosed = false;
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            return fields;
        qsizetype comma = 0;
        // A quoted field ends at the next quote, so no quote can stand inside one; with no closing
        // quote the field runs to the line's end and the scan stops.
        if (line[i] == QLatin1Char('"')) {
            const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
            unclosed = close < 0;
            fields << line.mid(i + 1, unclosed ? -1 : close - i - 1);
            // Whatever stands between the closing quote and the comma is dropped.
            comma = unclosed ? -1 : line.indexOf(QLatin1Char(','), close + 1);
        } else {
            comma = line.indexOf(QLatin1Char(','), i);
            qsizetype last = comma < 0 ? line.size() : comma;
            while (last > i && isBlank(line[last - 1]))
                --last;
            fields << line.mid(i, last - i);
        }
        if (comma < 0)
            return fields;
        i = comma + 1;
    }
}

// Why a record names no window the reading can request; empty when it does.
QString windowProblem(const WindowRecord& r) {
    const QString field = r.win.startsWith(QLatin1Char('[')) ? r.win.mid(1) : r.win;
    try {
        // A negative number and an Overflow error both lead to the range message below, so "-5"
        // gives "window -5 is out of range: windows are 0 to 32767"; any other error means the
        // field is no number.
        if (recordWindow(r) >= 0)
            return {};
    } catch (const platform::RuntimeError& e) {
        if (e.kind() != platform::ErrorKind::Overflow)
            return QStringLiteral("\"%1\" is not a window number").arg(field);
    }
    return QStringLiteral("window %1 is out of range: windows are 0 to %2")
        .arg(platform::trimBlanks(field))
        .arg(MaxWindow);
}

QString writeProblem(const WindowRecord& r) {
    // The value needs at least one character before the closing bracket, so a "]" on its own is
    // refused.
    if (r.param.size() < 2 || !r.param.endsWith(QLatin1Char(']')))
        return QStringLiteral("a write record is \"[window,value]\"");
    if (const QString problem = windowProblem(r); !problem.isEmpty())
        return problem;
    const std::int16_t window = recordWindow(r);
    // Windows below 100 still count as three digits. Window 5 and window 108 both leave
    // MaxFrameLength − 7 characters, and window 1234 leaves MaxFrameLength − 8. The value's size
    // leaves out its "]".
    const int digits = std::max<int>(3, int(QString::number(window).size()));
    const int room = linklimits::MaxFrameLength - FramingChars - digits;
    if (r.param.size() - 1 > room)
        return QStringLiteral("the value for window %1 has %2 characters; a request carries at "
                              "most %3")
            .arg(window)
            .arg(r.param.size() - 1)
            .arg(room);
    return {};
}

QString recordProblem(const WindowRecord& r) {
    if (r.win.startsWith(QLatin1Char('[')))
        return writeProblem(r);
    if (const QString problem = windowProblem(r); !problem.isEmpty())
        return problem;
    if (r.param.isEmpty())
        return QStringLiteral("window %1 has no name").arg(recordWindow(r));
    return {};
}

// Why a line holds no whole records; empty when it does. Its records are
// appended to `records`.
QString lineProblem(const QString& line, QList<WindowRecord>& records) {
    // Blank lines inside the list are refused; only the trailing ones were removed before.
    if (isBlankLine(line))
        return QStringLiteral("the line is empty");
    bool unclosed = false;
    const QStringList fields = fieldsOf(line, unclosed);
    if (unclosed)
        return QStringLiteral("a quote is not closed on the line");
    if (fields.size() % 2 != 0)
        return QStringLiteral("the line holds %1; a record is a window and a name")
            .arg(fields.size() == 1 ? QStringLiteral("one field")
                                    : QStringLiteral("%1 fields").arg(fields.size()));
    // This line's records are appended before a later record on it may fail; the caller then
    // clears the whole list.
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        const WindowRecord record{fields[i], fields[i + 1]};
        if (const QString problem = recordProblem(record); !problem.isEmpty())
            return problem;
        records.append(record);
    }
    return {};
}

} // namespace

WindowList parseWindowList(const QByteArray& content) {
    // Each byte maps onto one character. An empty or all-blank file yields no records and no bad
    // line.
    QStringList lines = listingLines(QString::fromLatin1(content));
    // Empty lines at the end are what editors leave; they hold nothing.
    while (!lines.isEmpty() && isBlankLine(lines.last()))
        lines.removeLast();
    WindowList list;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString problem = lineProblem(lines[n], list.records);
        if (problem.isEmpty())
            continue;
        // Records read before the bad line are dropped too, so callers get either every record or
        // none.
        list.records.clear();
        list.badLine = int(n) + 1;
        list.lineText = lines[n];
        list.problem = problem;
        break;
    }
    return list;
}

QList<WindowRecord> readWindowListFile(const QString& path) {
    QFile file(path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WindowListError(
            QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    const WindowList list = parseWindowList(content);
    if (list.badLine == 0)
        return list.records;
    QString cause =
        QStringLiteral("%1, line %2: %3.").arg(path).arg(list.badLine).arg(list.problem);
    if (!isBlankLine(list.lineText))
        cause += QLatin1Char('\n') + list.lineText;
    throw WindowListError(cause);
}

bool isWriteRecord(const WindowRecord& record) {
    return record.win.contains(QLatin1Char('['));
}

std::int16_t recordWindow(const WindowRecord& record) {
    return numbers::CInt(isWriteRecord(record) ? record.win.mid(1) : record.win);
}

QList<WindowRecord> closingWrites(const QList<WindowRecord>& records, qsizetype stoppedAt) {
    // Example: [108,1], a read, a read, [108,0], [109,0] with stoppedAt 1. Written holds 108.
    // Walking back from the end, [109,0] is skipped as never written and [108,0] is kept, which
    // gives one closing write.
    QSet<std::int16_t> written;
    for (qsizetype i = 0; i < stoppedAt && i < records.size(); ++i)
        if (isWriteRecord(records[i]))
            written.insert(recordWindow(records[i]));
    QList<WindowRecord> closing;
    // Walking backwards and prepending finds each window's last write and keeps list order. The
    // record at stoppedAt itself is neither counted nor sent.
    for (qsizetype i = records.size() - 1; i > stoppedAt; --i) {
        if (!isWriteRecord(records[i]))
            continue;
        // Removed once taken, so only the last write to a window goes out.
        if (written.remove(recordWindow(records[i])))
            closing.prepend(records[i]);
    }
    return closing;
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
        // Stops once every slot is filled, before indexing past the end.
        if (k == mv().CalibNames.size())
            return;
        mv().CalibNames[k++] = r.param;
    }
}

} // namespace shell
