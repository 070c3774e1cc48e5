// Loads any bytes as a parameter listing and, when the load succeeds, writes
// its EEPROM image as S-records, then reads those back: every record must be
// well formed, carry its address and checksum, and hold the image's bytes.
#include "FuzzCheck.h"
#include "ParameterListing.h"
#include "RuntimeError.h"
#include "S19Writer.h"

#include <QBuffer>
#include <cstdlib>

using namespace tessaro;

namespace {

// Beyond the 32766-record limit with room to spare; larger inputs only slow
// the search down.
constexpr std::size_t MaxInput = 512 * 1024;

int hexByte(const QByteArray& line, qsizetype at) {
    bool ok = false;
    const int value = line.mid(at, 2).toInt(&ok, 16);
    require(ok && line.mid(at, 2) == line.mid(at, 2).toUpper());
    return value;
}

void checkRecords(const QByteArray& text, const QByteArray& image, std::int32_t start) {
    QList<QByteArray> lines = text.split('\n');
    require(lines.takeLast().isEmpty()); // the text ends with a line end
    require(lines.size() >= 2 && lines.first() == "S00600004844521B\r" &&
            lines.last() == "S9030000FC\r");
    QByteArray data;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        require(line.startsWith("S1") && line.endsWith('\r'));
        const int count = hexByte(line, 2);
        require(line.size() == 4 + 2 * count + 1 && count >= 4 && count <= 3 + s19::RecordBytes);
        const auto expected = std::uint16_t(qint64(start) + data.size());
        int sum = 0;
        for (int k = 0; k <= count; ++k) // the count byte itself and the count bytes after it
            sum += hexByte(line, 2 + 2 * k);
        require((sum & 0xFF) == 0xFF); // count..checksum add up to FF
        require(hexByte(line, 4) == expected >> 8 && hexByte(line, 6) == (expected & 0xFF));
        for (int k = 0; k < count - 3; ++k)
            data += char(hexByte(line, 8 + 2 * k));
    }
    require(data == image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > MaxInput)
        return 0;
    QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    ParameterListing listing;
    try {
        if (listing.load(buffer, QStringLiteral("fuzz input")) != LoadOK)
            return 0;
    } catch (const platform::RuntimeError&) {
        return 0; // a refused listing is an answer, not a fault
    }
    qint64 sizes = 0;
    for (const t_param& p : listing.params())
        sizes += p.Size;
    QByteArray image;
    try {
        image = s19::eepromImage(listing.params());
    } catch (const platform::RuntimeError& e) {
        require(e.kind() == platform::ErrorKind::OutOfRange && sizes > s19::ImageSize);
        return 0;
    }
    require(image.size() == sizes);
    checkRecords(s19::recordText(image, listing.startAddress()), image, listing.startAddress());
    return 0;
}
