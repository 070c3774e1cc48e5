#pragma once

#include <QList>
#include <QString>
#include <cstdint>

struct ModuleValues;

// The calibration import over the listing text: which records the values
// read from the controller replace, and with what. No window here; the
// calibration window applies the replacements to its listing boxes.
namespace calibration {

// Which import runs: the MERIDALLO edition writes 16-bit signed values
// without a blank before the name; every other edition writes the values as
// read (MX40: as a single-precision pattern) with one blank before the name.
enum class ImportPath { Meridallo, Other };

ImportPath importPathFor(const QString& customer);

// A value read, as the MERIDALLO import writes it: read as a number, rounded
// halves to even; 32768 to 65535 become negative (the result - 65536), any
// other result stays. RuntimeError (TypeMismatch, Overflow) for a text that is
// no number or lies beyond 32 bits.
QString signedWordValue(const QString& read);

// The four bytes of a single-precision number, most significant first, as
// eight upper-case hexadecimal digits.
QString Float2Hex(float value);

// A value read, as the import for model "MX40" writes it: the read value
// divided by 100 as a single-precision number, its bit pattern taken as a
// signed 32-bit number, in decimal. RuntimeError for a text that is no number
// or a quotient beyond single precision.
QString mx40Value(const QString& read);

// A value read, as the other editions write it: exactly as read, when the
// parameter listing's loader reads it as one 32-bit number (a fraction it
// rounds, halves to even, as for any listing). RuntimeError (TypeMismatch,
// Overflow) for anything else: a comma would split the record, a line end
// cut it, and letters, quotes or a number beyond 32 bits stop the reload.
QString listingValue(const QString& read);

// One replacement in the listing text: `length` characters from the 0-based
// `start` of the text as the replacements before it left it.
struct Replacement {
    int start = 0;
    int length = 0;
    QString text;
};

struct ImportPlan {
    // In order; each applies to the text the previous ones left.
    QList<Replacement> replacements;
    // False when a calibration name is not in the listing: the import stopped
    // there, the replacements before it stand, and `missingName` names it.
    bool complete = true;
    QString missingName;
    // Where both carets go after a complete import (0-based): on the leading
    // comma of the first-found record; 0 when no record was replaced.
    int caret = 0;
};

// The import of the calibration values 0 to CalibLast into `listing`. Each
// name is searched as "," name "," (exact case, first occurrence), blanks
// allowed on either side of the name as the loader allows them; the
// record's text from that comma up to its line end (CR LF or LF, which
// stays) becomes "," name "," value (MERIDALLO) or ", " name "," value (other
// editions; empty names are skipped there). RuntimeError when a value cannot
// be converted (naming the parameter and the value) or a record to replace
// has no line end after it.
ImportPlan planImport(QString listing, const ModuleValues& values, ImportPath path);

// "Parameter \"name\" not found": a calibration name or an identification tag
// the listing lacks.
QString parameterNotFound(const QString& name);

// The name proposed for the changed listing: the loaded path without its last
// four characters (".txt"), then "_" serial ".txt", or "_xxx.txt" without a
// serial number. Path separators and control characters of the serial number
// become "_": what a controller sends never chooses a folder. RuntimeError
// (OutOfRange) for a path of fewer than four characters.
QString proposedName(const QString& loadedPath, const QString& serialNumber);

} // namespace calibration
