#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// What the programming run reads from a parameter listing and from the
// controller's identification, apart from the window.
namespace programming::runlistings {

// Why a listing cannot be opened for reading, naming the file; nothing when
// it can.
std::optional<QString> openFault(const QString& path);

// Why a program listing cannot be downloaded whole, tested before anything
// is erased: it names the file and the cause (no such file, not readable, or
// the first fault srecordFault finds, read as the download reads it).
std::optional<QString> programListingFault(const QString& path);

// The parameter-structure CRC a listing was made for: the decimal number of
// the item after the first item exactly "crc_fp". Nothing when the listing
// has no such item or the item after it is no whole number (an unreadable
// listing). RuntimeError when the file cannot be read.
std::optional<std::int64_t> listingStructureCrc(const QString& path);

// The controller's parameter-structure CRC (the text of its window 404) as a
// hexadecimal number: digits 0-9 and A-F in either case up to the first other
// character; an empty text is 0. Nothing when the digits exceed 32 bits: such
// a text matches no listing.
std::optional<std::int64_t> controllerStructureCrc(const QString& text);

// What CRCParText shows for a listing: the low 16 bits, as four upper-case
// hexadecimal digits, of the value of the last record named "CRC_FP" in any
// letter case, the name read as the download reads it. Nothing when no record has that name.
// RuntimeError when the file cannot be read, ends inside a record, or that value is no number.
std::optional<QString> crcDisplay(const QString& path);

} // namespace programming::runlistings
