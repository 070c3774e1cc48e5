/*
 * Reads parameter and program listings through ListingItems and turns the controller's structure
 * CRC text into a number. openFault checks that the file exists and opens. programListingFault
 * runs openFault first, then hands the item stream to srecordFault and returns a RuntimeError's
 * message as the fault. listingStructureCrc and crcDisplay both walk the items in order: the first
 * stops at the first "crc_fp" item, and the second reads three-item records after a leading
 * address item and keeps the last CRC_FP match.
 */
#include "RunListings.h"

#include "ListingItems.h"
#include "MonitorListing.h"
#include "Numbers.h"
#include "ProgramListingCheck.h"
#include "RuntimeError.h"

#include <QFile>
#include <QFileInfo>

namespace programming::runlistings {

namespace {

const QByteArray StructureCrcName = QByteArrayLiteral("crc_fp");
// The largest 32-bit value; controllerStructureCrc gives nothing for any text above it.
constexpr std::int64_t HexLargest = 0xFFFFFFFF;

// The digit's value in either letter case, or -1 for any other character, which ends the number.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

std::optional<QString> openFault(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("File not found: %1").arg(path);
    // Opened only to test that it can be read; the QFile closes as it leaves scope.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> programListingFault(const QString& path) {
    if (std::optional<QString> fault = openFault(path))
        return fault;
    try {
        // Parse failures arrive as RuntimeError, and their message becomes the fault, so callers
        // get one kind of answer.
        return srecordFault(ListingItems(path));
    } catch (const platform::RuntimeError& e) {
        return e.message();
    }
}

std::optional<std::int64_t> listingStructureCrc(const QString& path) {
    ListingItems listing(path);
    while (!listing.atEnd()) {
        // An exact, case-sensitive byte match, unlike crcDisplay's case-insensitive name test.
        if (listing.next() != StructureCrcName)
            continue;
        if (listing.atEnd())
            return std::nullopt;
        bool ok = false;
        // Only the first match counts: a bad number here returns nothing without searching on. "
        // 1234 " trims to 1234.
        const std::int64_t value = listing.next().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> controllerStructureCrc(const QString& text) {
    std::int64_t value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            break;
        // "1A" gives 1*16+10 = 26; the check after each digit stops growth long before int64 could
        // overflow.
        value = value * 16 + digit;
        if (value > HexLargest)
            return std::nullopt;
    }
    return value;
}

std::optional<QString> crcDisplay(const QString& path) {
    ListingItems listing(path);
    std::optional<QString> shown;
    if (!listing.atEnd())
        listing.next(); // the address line
    while (!listing.atEnd()) {
        listing.next(); // size
        // Each record is three items (size, name, value); the name goes through recordName as the
        // download reads it.
        const QString name = recordName(QString::fromLatin1(listing.next()));
        const QByteArray value = listing.next();
        if (name.compare(QLatin1String("CRC_FP"), Qt::CaseInsensitive) != 0)
            continue;
        // Only the low 16 bits survive: 74565 (0x12345) shows as "2345", and 10 as "000A".
        const auto low = static_cast<std::uint16_t>(numbers::CLng(QString::fromLatin1(value)));
        // There is no break, so a later match overwrites an earlier one.
        shown = QStringLiteral("%1").arg(low, 4, 16, QChar('0')).toUpper();
    }
    return shown;
}

} // namespace programming::runlistings
