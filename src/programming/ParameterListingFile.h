#pragma once

#include <QString>

// What the program reads of a parameter listing file beside the Tessaro
// control, which tells neither: read as the control reads it (lines ended by
// CR LF, LF or a lone CR; fields between commas, without the blanks around
// them). A file that cannot be read is platform::RuntimeError naming it.
namespace programming::parameterlisting {

// Whether line `line` (the address line being line 1) and every line after
// it are empty or blanks only: lines that hold no record.
bool blankFrom(const QString& path, int line);

// The size of the first record named exactly `name`: the bytes its value
// takes in the EEPROM image. 0 when no record up to the first line that is
// no record has that name. RuntimeError when that size is no number.
int recordSize(const QString& path, const QString& name);

} // namespace programming::parameterlisting
