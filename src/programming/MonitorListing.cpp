/*
 * Reads a parameter listing into a MonitorListing and formats its values. readMonitorListing
 * treats the first line as the base address and each further line as a size, name and value
 * record. It checks that every value has a byte image and that no record passes
 * MonitorLastAddress, throwing each fault through LineError with the file and line. byteImage
 * turns a ten-thousandths value into the hex digits the download writes, and controllerText turns
 * bytes read back into comparable text.
 */
#include "MonitorListing.h"

#include "ListingText.h"
#include "Numbers.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "Text.h"

#include <QFile>
#include <cmath>
#include <QStringList>

namespace programming {

namespace {

using platform::ErrorKind;
using platform::RuntimeError;

// The image's upper part (value / 65536, rounded down) is a signed 32-bit
// number: values from -2^47 to 2^47 - 1, in ten-thousandths.
constexpr std::int64_t PartCount = 65536LL * 10000;
// At this bound the upper part is -2^31, and at HighestValue's bound it is 2^31 - 1.
constexpr std::int64_t LowestValue = -(std::int64_t(1) << 47) * 10000;
constexpr std::int64_t HighestValue = (std::int64_t(1) << 47) * 10000 - 1;

// Decoded as Latin-1. Blank lines before the last filled line are kept, and readRecord then
// refuses them for lacking three fields.
QStringList linesOf(const QByteArray& bytes) {
    QStringList lines = listingLines(QString::fromLatin1(bytes));
    // The line end of the last line, and blank lines after it, end the file.
    while (!lines.isEmpty() && platform::trimBlanks(lines.last()).isEmpty())
        lines.removeLast();
    return lines;
}

// Holds a reference to the path, so that string must outlive every LineError made from it.
class LineError {
public:
    LineError(const QString& path, int line) : m_path(path), m_line(line) {}
    // Every listing fault leaves as TypeMismatch, whatever kind the underlying error was, worded
    // "path, line n: fault".
    [[noreturn]] void refuse(const QString& fault) const {
        throw RuntimeError(ErrorKind::TypeMismatch,
                           QStringLiteral("%1, line %2: %3").arg(m_path).arg(m_line).arg(fault));
    }

private:
    const QString& m_path;
    int m_line;
};

// Only the text before the first '+' is read, so "10+4" reads 10. That text is rounded to the
// nearest whole number before the range check.
std::int16_t readBase(const QString& line, const LineError& at) {
    if (line.contains(u','))
        at.refuse(QStringLiteral("the address line holds a comma"));
    double base = 0;
    try {
        base = std::nearbyint(numbers::Val(line.section(u'+', 0, 0)));
    } catch (const RuntimeError& e) {
        at.refuse(e.message());
    }
    if (base < 0 || base > programminglimits::MonitorLastAddress)
        at.refuse(QStringLiteral("the base address %1 lies outside 0 to %2")
                      .arg(base, 0, 'f', 0)
                      .arg(programminglimits::MonitorLastAddress));
    return static_cast<std::int16_t>(base);
}

// A value's error, Overflow included, is reported before a bad size, because the size check comes
// after the conversions.
MonitorRecord readRecord(const QString& line, const LineError& at) {
    const QStringList fields = line.split(u',');
    if (fields.size() != 3)
        at.refuse(QStringLiteral("a record is size, name and value"));
    MonitorRecord record;
    try {
        record.size = numbers::CInt(platform::trimBlanks(fields[0]));
        record.name = recordName(fields[1]);
        record.value = numbers::CCur(numbers::toNumber(platform::trimBlanks(fields[2])));
        // The image is discarded; the call only refuses a value that has none, with this record's
        // line.
        byteImage(record.value);
    } catch (const RuntimeError& e) {
        at.refuse(e.message());
    }
    if (record.size != 1 && record.size != 2 && record.size != 4)
        at.refuse(QStringLiteral("the size %1 is not 1, 2 or 4").arg(record.size));
    return record;
}

} // namespace

QString recordName(QStringView field) {
    return platform::trimBlanks(field).toString();
}

// The file is read whole and closed before any check. Record line i is file line i + 1.
MonitorListing readMonitorListing(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrorKind::FileNotFound,
                           QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
    const QStringList lines = linesOf(file.readAll());
    file.close();

    if (lines.isEmpty())
        LineError(path, 1).refuse(QStringLiteral("the listing is empty"));
    MonitorListing listing;
    listing.base = readBase(lines.first(), LineError(path, 1));
    int next = listing.base;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const LineError at(path, static_cast<int>(i + 1));
        listing.records.append(readRecord(lines[i], at));
        // `next` is one past the record's last byte. For example, with a last address of 7F, a
        // size-4 record at 7E ends at 81 and is refused.
        next += listing.records.last().size;
        if (next - 1 > programminglimits::MonitorLastAddress)
            at.refuse(QStringLiteral("the record would pass address %1")
                          .arg(numbers::Hex(programminglimits::MonitorLastAddress)));
    }
    if (listing.records.isEmpty())
        LineError(path, 2).refuse(QStringLiteral("the listing holds no record"));
    return listing;
}

// For example, 46600000 (4660.0000) gives upper 0 and lower 4660 = 1234, so "00001234". And -50000
// gives upper -1 and lower 65531 = FFFB, so "FFFFFFFB".
QString byteImage(std::int64_t value) {
    if (value < LowestValue || value > HighestValue)
        throw RuntimeError(ErrorKind::Overflow,
                           QStringLiteral("the value %1 does not fit in 32 bits")
                               .arg(numbers::StrCur(value).trimmed()));
    // Rounded down, also for negative values.
    std::int64_t upper = value >= 0 ? value / PartCount : -((-value + PartCount - 1) / PartCount);
    auto lower = static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(value - upper * PartCount) / 10000.0));
    // A lower part that rounds up to 65536 carries into the upper one.
    upper += lower / 65536;
    lower %= 65536;
    // A negative upper part gives Hex's eight digits; right(4) keeps its low four.
    const auto part = [](std::int64_t p) {
        return numbers::Hex(static_cast<std::int32_t>(p)).rightJustified(4, u'0').right(4);
    };
    return part(upper) + part(lower);
}

QString writeLogLine(int address, const MonitorRecord& record) {
    // Names longer than eight characters get one tab fewer.
    const QString tabs = record.name.size() > 8 ? QStringLiteral("\t\t") : QStringLiteral("\t\t\t");
    return numbers::Hex(address).rightJustified(4, u'0') + u'\t' + numbers::Str(record.size) + u'\t' +
           record.name + tabs + numbers::StrCur(record.value);
}

QString differenceLine(const MonitorRecord& record, const QString& controllerText) {
    return record.name + QStringLiteral("\t\t") + numbers::StrCur(record.value) +
           QStringLiteral("\t\t\t") + controllerText;
}

// A power of 2^(8 × size): 256, 65536 or 2^32. A size-2 record listed as negative that reads FFFB
// (65531, at least 32768) gives "-5"; listed as positive, it gives "65531".
QString controllerText(std::uint64_t bytes, int size, bool negative) {
    const std::uint64_t power = std::uint64_t(1) << (8 * size);
    if (negative && bytes >= power / 2)
        return QString::number(static_cast<std::int64_t>(bytes) - static_cast<std::int64_t>(power));
    return QString::number(bytes);
}

} // namespace programming
