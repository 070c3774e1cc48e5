/*
 * Turns parameter records into a flat EEPROM byte image, then into Motorola S-record text, and
 * writes that through QSaveFile. eepromImage lays each record's value out big-endian at a running
 * offset; recordText cuts the image into 32-byte S1 records between a fixed header record and end
 * record; save chains the two before it opens the file, so a layout error never touches it.
 */
#include "S19Writer.h"

#include "RuntimeError.h"

#include <QSaveFile>

using platform::ErrorKind;
using platform::RuntimeError;

namespace tessaro::s19 {

namespace {

constexpr char HeaderRecord[] = "S00600004844521B\r\n"; // count 06, address 0000, "HDR"
constexpr char EndRecord[] = "S9030000FC\r\n";

// High nibble first, upper-case: 0xA7 becomes "A7".
void appendHex(QByteArray& out, std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

void appendDataRecord(QByteArray& out, const char* data, int count, std::uint16_t address) {
    // A full record of 32 data bytes gets length 35, written "23".
    const auto length = std::uint8_t(count + 3); // address (2) and checksum (1) bytes
    const auto high = std::uint8_t(address >> 8);
    const auto low = std::uint8_t(address);
    // The checksum is the low byte of the complemented sum of length, address and data: length 05,
    // address 0400, data 12 34 sum to 0x4F, giving B0.
    unsigned sum = length + high + low;
    out += "S1";
    appendHex(out, length);
    appendHex(out, high);
    appendHex(out, low);
    for (int i = 0; i < count; ++i) {
        const auto byte = std::uint8_t(data[i]);
        sum += byte;
        appendHex(out, byte);
    }
    appendHex(out, std::uint8_t(~sum));
    out += "\r\n";
}

[[noreturn]] void fileError(const QString& fileName, const QString& why) {
    throw RuntimeError(
        ErrorKind::PathFileAccess,
        QStringLiteral("Path/File access error: cannot write %1: %2").arg(fileName, why));
}

} // namespace

QByteArray eepromImage(const QList<t_param>& params) {
    QByteArray image(ImageSize, '\0');
    qint64 index = 0;
    for (const t_param& p : params) {
        const myarray b = split({p.Value});
        std::uint8_t bytes[4];
        int count = 0;
        switch (p.Size) {
        case 1:
            bytes[count++] = b.arr[0];
            break;
        case 2:
            // Most significant byte first: Size 2 with Value 0x1234 writes 0x12 then 0x34.
            bytes[count++] = b.arr[1];
            bytes[count++] = b.arr[0];
            break;
        case 4:
            for (int k = 3; k >= 0; --k)
                bytes[count++] = b.arr[k];
            break;
        default: // a refused size writes nothing but still takes its room
            break;
        }
        // Checked before any byte of this record is written; a negative Size earlier can move
        // index below 0.
        if (index < 0 || index + count > ImageSize)
            throw RuntimeError(ErrorKind::OutOfRange,
                               QStringLiteral("Subscript out of range: parameter %1 needs EEPROM "
                                              "bytes beyond the %2 of the image")
                                   .arg(p.Name)
                                   .arg(ImageSize));
        for (int k = 0; k < count; ++k)
            image[index + k] = char(bytes[k]);
        // The offset advances by Size even when nothing was written.
        index += p.Size;
    }
    // Catches records that write nothing yet push the total past the image: index 1024 followed by
    // a Size 3 record ends at 1027.
    if (index > ImageSize)
        throw RuntimeError(ErrorKind::OutOfRange,
                           QStringLiteral("Subscript out of range: the parameters take %1 bytes, "
                                          "the EEPROM image holds %2")
                               .arg(index)
                               .arg(ImageSize));
    // A negative total leaves an empty image.
    image.truncate(qMax<qint64>(index, 0));
    return image;
}

QByteArray recordText(const QByteArray& image, std::int32_t startAddress) {
    QByteArray out;
    // header + records of (2 + 2 + 4 + 64 + 2 + 2) characters + end
    out.reserve(32 + (image.size() / RecordBytes + 1) * 76);
    out += HeaderRecord;
    for (qsizetype first = 0; first < image.size(); first += RecordBytes) {
        const int count = int(qMin<qsizetype>(RecordBytes, image.size() - first));
        // Addresses wrap to 16 bits: start 0xFFF0 plus offset 32 gives 0x0010.
        const auto address = std::uint16_t(qint64(startAddress) + first);
        appendDataRecord(out, image.constData() + first, count, address);
    }
    out += EndRecord;
    return out;
}

void save(const QList<t_param>& params, std::int32_t startAddress, const QString& fileName) {
    // The image is built first, so OutOfRange is raised before the file name is even checked.
    const QByteArray text = recordText(eepromImage(params), startAddress);
    if (fileName.isEmpty())
        throw RuntimeError(ErrorKind::BadFileName,
                           QStringLiteral("Bad file name: no file named for the EEPROM image"));
    // QSaveFile writes elsewhere and replaces the named file only on commit.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fileError(fileName, file.errorString());
    if (file.write(text) != text.size())
        fileError(fileName, file.errorString());
    if (!file.commit())
        fileError(fileName, file.errorString());
}

} // namespace tessaro::s19
