#pragma once

#include "ParamTypes.h"

#include <QByteArray>
#include <QList>

namespace tessaro {

// The EEPROM image of a parameter set and its Motorola S-record file.
namespace s19 {

// Bytes the EEPROM image holds (indices 0 to 1024).
inline constexpr int ImageSize = 1025;
// Data bytes per S1 record.
inline constexpr int RecordBytes = 32;

// The records' values laid out from index 0, most significant byte first,
// each record taking Size bytes (only sizes 1, 2 and 4 write any). The image
// is as long as the sum of the sizes (empty when that is not positive).
// RuntimeError(OutOfRange) when it needs more than ImageSize bytes.
QByteArray eepromImage(const QList<t_param>& params);

// The S-record text of an image whose first byte sits at startAddress:
// header, one S1 record per RecordBytes bytes, end record; CR LF line ends.
QByteArray recordText(const QByteArray& image, std::int32_t startAddress);

// Builds the image and writes its file atomically: a failure leaves an
// existing file as it was. The image is checked before the file is touched.
// RuntimeError: OutOfRange, BadFileName, PathFileAccess.
void save(const QList<t_param>& params, std::int32_t startAddress, const QString& fileName);

} // namespace s19

} // namespace tessaro
