/*
 * Checks a program listing as Motorola S-records before any of it is sent. readRecord checks one
 * item in order: the "S" and a known type (its address width comes from addressBytes), hex digits
 * only, a length that matches the byte count, room for the address and the checksum, and finally
 * the checksum. srecordFault walks the non-blank items in order, counting data records and noting
 * the last data line and any end record, and returns the first fault with path and file line.
 * programListingReady asks runlistings for a fault and shows it under the refusal.
 */
#include "ProgramListingCheck.h"

#include "Dialogs.h"
#include "ListingItems.h"
#include "RunListings.h"

#include <algorithm>
#include <cctype>

namespace programming {

namespace {

// Bytes of the address field by record type; 0 for a type that does not exist.
int addressBytes(char type) {
    // A return of 0 makes readRecord refuse the type; S4 and any character outside 0–9 get 0.
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
        return 2;
    case '2':
    case '6':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 0;
    }
}

bool isData(char type) {
    return type >= '1' && type <= '3';
}
bool isCount(char type) {
    return type == '5' || type == '6';
}
bool isEnd(char type) {
    return type >= '7' && type <= '9';
}

QString hexByte(int byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// One record: its type and its bytes after "S" and the type (count,
// address, data, checksum).
struct Record {
    char type = 0;
    QByteArray bytes;
};

// Reads `item` whole into `r`; what is wrong with it, or nothing.
std::optional<QString> readRecord(const QByteArray& item, Record& r) {
    if (item.size() < 2 || item[0] != 'S')
        return QStringLiteral("no S-record: it does not begin with \"S\" and a type.");
    r.type = item[1];
    const int width = addressBytes(r.type);
    if (width == 0)
        return QStringLiteral("unknown record type \"S%1\".").arg(QLatin1Char(r.type));
    // The search starts after "S" and the type. The reported position is 1-based: in "S1G0" the
    // 'G' is character 3. The cast to unsigned char keeps isxdigit defined for bytes above 127.
    const auto notHex = std::find_if(item.begin() + 2, item.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) == 0;
    });
    if (notHex != item.end())
        return QStringLiteral("\"%1\" (character %2) is no hexadecimal digit.")
            .arg(QLatin1Char(*notHex))
            .arg(notHex - item.begin() + 1);
    if (item.size() < 4)
        return QStringLiteral("the record ends before its byte count.");
    const int count = quint8(QByteArray::fromHex(item.mid(2, 2))[0]);
    // The byte count covers every byte after itself, two characters each: a count of 05 needs 4 +
    // 10 = 14 characters.
    if (item.size() != 4 + 2 * qsizetype(count))
        return QStringLiteral("its byte count %1 needs %2 characters, the record has %3.")
            .arg(hexByte(count))
            .arg(4 + 2 * count)
            .arg(item.size());
    // With a 2-byte address (S1, S5, S9), the count must be at least 3: two address bytes and the
    // checksum.
    if (count < width + 1)
        return QStringLiteral("its byte count %1 leaves no room for an address of %2 bytes and "
                              "the checksum.")
            .arg(hexByte(count))
            .arg(width);
    // Index 0 is the count, 1 up to width is the address, and the last byte is the checksum.
    r.bytes = QByteArray::fromHex(item.mid(2));
    quint8 sum = 0;
    // The checksum is the one's complement of the low byte of the sum of the count, address and
    // data bytes. For example, 03 00 00 sums to 03, so FC is expected.
    for (qsizetype k = 0; k + 1 < r.bytes.size(); ++k)
        sum += quint8(r.bytes[k]);
    const quint8 checksum = quint8(r.bytes.back());
    if (quint8(~sum) != checksum)
        return QStringLiteral("its checksum is %1, its bytes give %2.")
            .arg(hexByte(checksum), hexByte(quint8(~sum)));
    return std::nullopt;
}

// The number a count record holds in its address field.
quint32 countOf(const Record& r) {
    // The address field is read big-endian from index 1. For S5 bytes 03 00 02 FA the value is 2.
    quint32 value = 0;
    for (int k = 1; k <= addressBytes(r.type); ++k)
        value = (value << 8) | quint8(r.bytes[k]);
    return value;
}

} // namespace

std::optional<QString> srecordFault(const ListingItems& listing) {
    const auto at = [&](qsizetype line, const QString& what) {
        return QStringLiteral("%1: line %2: %3").arg(listing.path()).arg(line).arg(what);
    };
    quint32 dataRecords = 0;
    qsizetype lastDataLine = 0;
    qsizetype endLine = 0;
    // A count record after the last data record vouches for all of them:
    // srec_cat writes one in place of an end record when it knows no start
    // address.
    bool counted = false;
    bool first = true;
    for (qsizetype k = 0; k < listing.count(); ++k) {
        const QByteArray& item = listing.items()[k];
        // Blank items are skipped, but listing.line(k) still reports the file line, so the
        // reported numbers match the file.
        if (item.isEmpty())
            continue;
        const qsizetype line = listing.line(k);
        // Anything after an end record is refused, including a second end record.
        if (endLine)
            return at(line,
                      QStringLiteral("a record after the end record of line %1.").arg(endLine));
        Record r;
        if (const std::optional<QString> fault = readRecord(item, r))
            return at(line, *fault);
        if (r.type == '0' && !first)
            return at(line, QStringLiteral("a header record (S0) after the first record."));
        first = false;
        if (isData(r.type)) {
            ++dataRecords;
            lastDataLine = line;
            // A data record after a count record takes back that record's vouching, so a count
            // must follow the last data record.
            counted = false;
        } else if (isCount(r.type)) {
            // The count compares against every data record seen so far in the listing, not just
            // those since an earlier count record.
            if (countOf(r) != dataRecords)
                return at(line, QStringLiteral("the count record says %1 data records, %2 come "
                                               "before it.")
                                    .arg(countOf(r))
                                    .arg(dataRecords));
            counted = true;
        } else if (isEnd(r.type)) {
            endLine = line;
        }
    }
    if (dataRecords == 0)
        return QStringLiteral("%1 holds no record to program.").arg(listing.path());
    // The fault points at the last data record's line, where the listing stops.
    if (!endLine && !counted)
        return at(lastDataLine, QStringLiteral("the last data record, and no end record (S7, S8 "
                                               "or S9) nor count record (S5, S6) follows it: the "
                                               "listing is cut short."));
    return std::nullopt;
}

bool programListingReady(const QString& path) {
    const std::optional<QString> fault = runlistings::programListingFault(path);
    if (fault)
        platform::MsgBox(ProgramListingRefusal, platform::MsgStyle::Critical, QString(), *fault);
    return !fault;
}

} // namespace programming
