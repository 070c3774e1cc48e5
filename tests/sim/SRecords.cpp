/*
 * Reads and writes Motorola S-records as ASCII hex text. recordLength tells a reader how many
 * characters a record takes once its first four characters are known. parse decodes one whole
 * record and notes whether its checksum matches. memoryOf folds the data records of a listing into
 * an address map, and listing builds a full listing. Reading and writing both take a record type's
 * address width from addressBytes.
 */
#include "SRecords.h"

namespace srec {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte at character position `at`, or -1.
int byteAt(const QByteArray& text, qsizetype at) {
    // Two characters are needed from `at`: for "S10" and `at` 2, only '0' remains, so the result
    // is -1.
    if (at + 1 >= text.size())
        return -1;
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Types 2 and 8 carry a 3-byte address and types 3 and 7 a 4-byte one. Every other type, including
// 0, 1, 5 and 9, gets 2 bytes.
int addressBytes(char type) {
    switch (type) {
    case '2':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 2;
    }
}

void appendHex(QByteArray& out, quint8 byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// The count byte covers the address, the data and the checksum. The checksum is the complement of
// the low byte of the sum of the count, address and data bytes. For record('0', 0, "HDR") the
// bytes are 06 00 00 48 44 52, which sum to E4, so the line is "S00600004844521B" followed by CR
// LF.
QByteArray record(char type, quint32 address, const QByteArray& data) {
    const int width = addressBytes(type);
    QByteArray bytes;
    bytes += char(width + data.size() + 1);
    // Most significant byte first; the cast to char keeps only the low 8 bits of each shift.
    for (int k = width - 1; k >= 0; --k)
        bytes += char(address >> (8 * k));
    bytes += data;
    quint8 sum = 0;
    for (const char b : bytes)
        sum += quint8(b);
    bytes += char(~sum);
    QByteArray out = QByteArray("S") + type;
    for (const char b : bytes)
        appendHex(out, quint8(b));
    return out + "\r\n";
}

} // namespace

bool isData(char type) { return type == '1' || type == '2' || type == '3'; }

// "S" or "S1" gives 0. "S113" has count 0x13 (19), so it gives 4 + 38 = 42 characters. "X" gives
// -1, and so does an 'S' followed by a non-digit.
int recordLength(const QByteArray& start) {
    if (start.isEmpty())
        return 0;
    if (start[0] != 'S' || (start.size() > 1 && (start[1] < '0' || start[1] > '9')))
        return -1;
    if (start.size() < 4)
        return 0;
    const int count = byteAt(start, 2);
    return count < 0 ? -1 : 4 + 2 * count;
}

std::optional<Record> parse(const QByteArray& text) {
    const int length = recordLength(text);
    // The text must be exactly one record: trailing characters, a CR among them, make it no
    // record.
    if (length <= 0 || length != text.size())
        return std::nullopt;
    Record r{text[1], 0, {}, false};
    const int count = byteAt(text, 2);
    const int width = addressBytes(r.type);
    // A count smaller than the address width plus the checksum byte leaves no room for the
    // checksum.
    if (count < width + 1)
        return std::nullopt;
    // The sum starts at the count byte and then adds every byte except the last, which is compared
    // with the complement. A wrong checksum still yields a record, with checksumOk false.
    quint8 sum = quint8(count);
    for (int k = 0; k < count; ++k) {
        const int b = byteAt(text, 4 + 2 * k);
        if (b < 0)
            return std::nullopt;
        if (k < count - 1)
            sum += quint8(b);
        if (k < width)
            r.address = (r.address << 8) | quint32(b);
        else if (k < count - 1)
            r.data += char(b);
        else
            r.checksumOk = quint8(~sum) == quint8(b);
    }
    return r;
}

Memory memoryOf(const QByteArray& listing) {
    Memory memory;
    for (QByteArray line : listing.split('\n')) {
        // trimmed() drops the CR of CR LF lines. A later record overwrites bytes an earlier one
        // gave at the same address.
        const std::optional<Record> r = parse(line.trimmed());
        if (!r || !isData(r->type))
            continue;
        for (qsizetype k = 0; k < r->data.size(); ++k)
            memory[r->address + quint32(k)] = quint8(r->data[k]);
    }
    return memory;
}

QByteArray listing(const QByteArray& data, quint32 address, int perRecord) {
    const quint64 last = quint64(address) + quint64(data.size());
    // `last` is one past the final byte. Thus 16 bytes at 0xFFF0 give last = 0x10000 and still fit
    // S1. The end record type pairs with the data type: 9 with 1, 8 with 2, 7 with 3.
    const char type = last <= 0x10000 ? '1' : last <= 0x1000000 ? '2' : '3';
    const char end = type == '1' ? '9' : type == '2' ? '8' : '7';
    QByteArray out = record('0', 0, QByteArrayLiteral("HDR"));
    for (qsizetype at = 0; at < data.size(); at += perRecord)
        out += record(type, address + quint32(at), data.mid(at, perRecord));
    return out + record(end, 0, {});
}

} // namespace srec
