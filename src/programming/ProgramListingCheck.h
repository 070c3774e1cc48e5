#pragma once

#include <QString>
#include <optional>

namespace programming {

class ListingItems;

// The refusal of a program listing that cannot be sent whole; what is wrong
// goes beneath it.
inline const QString ProgramListingRefusal = QStringLiteral("Program Listing: File not found.");

// Why a program listing, read item by item as its download reads it (blank
// lines dropped), cannot be programmed whole, naming the file, the line and
// the fault; nothing when it can. Each item must be a well-formed S-record:
// "S" and a known type (0, 1, 2, 3, 5, 6, 7, 8, 9), hexadecimal digits in
// either case, as many bytes as its byte count says, and a right checksum. A
// header (S0) comes only first, a count record (S5, S6) counts the data
// records (S1, S2, S3) before it, there is at least one data record, and
// after the last one an end record (S7, S8, S9) ends the listing or a count
// record vouches for them all.
std::optional<QString> srecordFault(const ListingItems& listing);

// Shows the refusal, with the fault beneath, of a program listing that cannot
// be opened or programmed whole; true when it can be sent.
bool programListingReady(const QString& path);

} // namespace programming
