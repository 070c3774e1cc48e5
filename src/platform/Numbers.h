#pragma once
#include "PlatformExport.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>

// The number conversions of the program and the control library. Every window
// and parser reads and writes numbers through these, never on its own.
namespace numbers {

// Lenient reading: blanks and TABs are ignored wherever they stand; the longest
// leading number is taken: decimal (optional sign, fraction, exponent),
// hexadecimal after "&H" or octal after "&O". A "&H"/"&O" number up to FFFF
// reads as signed 16-bit (&H8000..&HFFFF are -32768..-1), a larger one as
// signed 32-bit; one past 32 bits (or a decimal beyond a double) is
// RuntimeError(Overflow). Text that does not begin with a number reads as 0.
PLATFORM_EXPORT double Val(const QString& text);

// Strict reading: the whole text, blanks and TABs around it aside, must be one number
// in the forms Val accepts; otherwise RuntimeError(TypeMismatch) naming the text.
PLATFORM_EXPORT double toNumber(QStringView text);
inline double toNumber(const QString& text) {
    return toNumber(QStringView(text));
}

// Whole numbers of 16 and 32 bits: rounded halves to even, then range checked;
// out of range is RuntimeError(Overflow). The text forms read strictly.
PLATFORM_EXPORT std::int16_t CInt(double value);
PLATFORM_EXPORT std::int32_t CLng(double value);
PLATFORM_EXPORT std::int16_t CInt(QStringView text);
PLATFORM_EXPORT std::int32_t CLng(QStringView text);
inline std::int16_t CInt(const QString& text) {
    return CInt(QStringView(text));
}
inline std::int32_t CLng(const QString& text) {
    return CLng(QStringView(text));
}
// A value of any type: empty is 0, True is -1, text reads strictly, numbers
// round; any other type is RuntimeError(TypeMismatch).
PLATFORM_EXPORT std::int32_t CLng(const QVariant& value);

// Decimal text with a leading blank for values that are not negative (" 12", "-3").
PLATFORM_EXPORT QString Str(double value);

// Upper-case hexadecimal without leading zeros of the value's two's complement
// (16-bit for values that fit, else 32-bit): 255 -> "FF", -1 -> "FFFF".
PLATFORM_EXPORT QString Hex(std::int32_t value);

// Fixed-point numbers with four decimal places, held as a signed 64-bit count
// of ten-thousandths (parameter values as the download reads them): rounded
// to the nearest ten-thousandth, halves to even; beyond the count's range is
// RuntimeError(Overflow).
PLATFORM_EXPORT std::int64_t CCur(double value);
// Str of such a number: decimal text without trailing zeros, with a leading
// blank when not negative (" 1234", "-5", " 2.5").
PLATFORM_EXPORT QString StrCur(std::int64_t tenThousandths);

} // namespace numbers
