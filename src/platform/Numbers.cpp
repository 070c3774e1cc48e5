/*
 * Converts between text and numbers in one shared set of rules. Reading goes through scanNumber,
 * which picks the "&H"/"&O" radix scanner or the decimal scanner and reports the value and how
 * many characters formed it. Val strips blanks and takes whatever prefix scans, while toNumber
 * trims only the ends and demands that the scan cover the whole core. CInt, CLng and CCur round
 * the double halves-to-even and range-check it. Str, Hex and StrCur write numbers back with a
 * leading blank or sign. Every failure is a RuntimeError of kind Overflow or TypeMismatch.
 */
#include "Numbers.h"

#include "RuntimeError.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using platform::ErrorKind;
using platform::RuntimeError;

namespace numbers {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

[[noreturn]] void overflow(const QString& what) {
    throw RuntimeError(ErrorKind::Overflow, QStringLiteral("Overflow: %1").arg(what));
}

// One number read from the start of a text (already free of blanks).
struct Scan {
    double value = 0.0;
    qsizetype length = 0; // characters that formed the number; 0: none
};

// Starts from radix, so a character that is no hex digit at all is rejected by the same final test
// that rejects '8' in octal or 'G' in hex.
int digitValue(QChar c, int radix) {
    const char16_t u = c.unicode();
    int d = radix;
    if (u >= u'0' && u <= u'9')
        d = u - u'0';
    else if (u >= u'A' && u <= u'F')
        d = u - u'A' + 10;
    else if (u >= u'a' && u <= u'f')
        d = u - u'a' + 10;
    return d < radix ? d : -1;
}

// "&H" and "&O" numbers: up to 16 bits they read as signed 16-bit, up to 32
// bits as signed 32-bit; beyond that they cannot be held.
Scan scanRadix(QStringView text, qsizetype pos, int radix) {
    // Digits are gathered in 64 bits and checked after each one, so the test catches a value above
    // 32 bits before it can grow further. Leading zeros never overflow, so "&H000000001" reads as
    // 1.
    const qsizetype start = pos;
    std::uint64_t value = 0;
    while (pos < text.size()) {
        const int d = digitValue(text[pos], radix);
        if (d < 0)
            break;
        value = value * radix + d;
        if (value > 0xFFFFFFFFu)
            overflow(QStringLiteral("\"%1\" does not fit in 32 bits").arg(text));
        ++pos;
    }
    if (pos == start)
        return {};
    double result;
    // The width follows the value, not the digit count. "&HFFFF" is 65535 and becomes int16 -1.
    // "&H10000" is 65536 and stays 65536 as int32. "&HFFFFFFFF" becomes int32 -1.
    if (value <= 0xFFFFu)
        result = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    else
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return {result, pos - start};
}

// Decimal: optional sign, digits, optional fraction, optional exponent. The
// exponent counts only when it has digits, so "1E" reads as 1.
Scan scanDecimal(QStringView text, qsizetype pos) {
    const qsizetype start = pos;
    const qsizetype n = text.size();
    // The accepted characters are copied into a narrow string so that from_chars parses exactly
    // what was scanned, with the sign kept apart.
    std::string chars;
    bool negative = false;
    if (pos < n && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    // These counts give a rough decimal magnitude, used only when from_chars reports out of range,
    // to tell a huge value from a tiny one.
    int intDigits = 0; // significant digits before the point
    int leadingFractionZeros = 0;
    bool significantSeen = false;
    bool anyDigit = false;
    while (pos < n && isDigit(text[pos])) {
        if (text[pos] != u'0' || significantSeen) {
            significantSeen = true;
            ++intDigits;
        }
        chars += char(text[pos].unicode());
        anyDigit = true;
        ++pos;
    }
    if (pos < n && text[pos] == u'.') {
        qsizetype p = pos + 1;
        std::string fraction = ".";
        while (p < n && isDigit(text[p])) {
            if (!significantSeen && text[p] == u'0')
                ++leadingFractionZeros;
            else
                significantSeen = true;
            fraction += char(text[p].unicode());
            ++p;
        }
        // A point with no digits on either side is not taken. "." or "+." therefore scans as no
        // number, and Val reads it as 0.
        if (anyDigit || fraction.size() > 1) {
            anyDigit = anyDigit || fraction.size() > 1;
            chars += fraction;
            pos = p;
        }
    }
    if (!anyDigit)
        return {};
    long exponent = 0;
    if (pos < n && (text[pos] == u'E' || text[pos] == u'e')) {
        qsizetype p = pos + 1;
        std::string exp = "e";
        if (p < n && (text[p] == u'+' || text[p] == u'-'))
            exp += char(text[p++].unicode());
        const qsizetype digitsAt = p;
        while (p < n && isDigit(text[p])) {
            // Stops accumulating once the exponent passes 100000, so a long run of exponent digits
            // cannot overflow the long. Such a value is out of range in either direction.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[p].unicode() - u'0');
            exp += char(text[p++].unicode());
        }
        if (p > digitsAt) {
            if (exp[1] == '-')
                exponent = -exponent;
            chars += exp;
            pos = p;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(chars.data(), chars.data() + chars.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large overflows like every other conversion; too small is zero.
        const long magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
        if (magnitude > 0)
            overflow(QStringLiteral("\"%1\" is too large").arg(text.sliced(start, pos - start)));
        value = 0.0;
    }
    return {negative ? -value : value, pos - start};
}

Scan scanNumber(QStringView text, qsizetype pos) {
    // An "&" followed by any letter other than H or O scans as no number. So does "&H" with no
    // digits, because the length stays 0.
    if (pos + 1 < text.size() && text[pos] == u'&') {
        const QChar kind = text[pos + 1].toUpper();
        if (kind == u'H' || kind == u'O') {
            Scan s = scanRadix(text, pos + 2, kind == u'H' ? 16 : 8);
            if (s.length > 0)
                s.length += 2;
            return s;
        }
        return {};
    }
    return scanDecimal(text, pos);
}

QString withoutBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c))
            out += c;
    return out;
}

template <typename Int> Int wholeNumber(double value, const char* bits) {
    // The default rounding mode, never changed here, rounds halves to even.
    const double r = std::nearbyint(value);
    // Written as a negated range test so that NaN, which fails every comparison, is also reported
    // as overflow. For example, CInt(2.5) is 2, CInt(3.5) is 4, and CInt(32767.5) rounds to 32768
    // and overflows.
    if (!(r >= std::numeric_limits<Int>::min() && r <= std::numeric_limits<Int>::max()))
        overflow(QStringLiteral("%1 does not fit in %2 bits").arg(value, 0, 'g', 17).arg(bits));
    return static_cast<Int>(r);
}

} // namespace

// Blanks inside the number are removed first, so "1 2" reads as 12 and "- 5" as -5.
double Val(const QString& text) {
    return scanNumber(withoutBlanks(text), 0).value;
}

double toNumber(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    const QStringView core = text.sliced(from, to - from);
    const Scan s = scanNumber(core, 0);
    // Anything left after the number fails. For example, " 12.5e2 " trims to "12.5e2" and reads
    // 1250, while "12x" scans 2 of 3 characters and is a mismatch.
    if (s.length == 0 || s.length != core.size())
        throw RuntimeError(ErrorKind::TypeMismatch,
                           QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text));
    return s.value;
}

std::int16_t CInt(double value) {
    return wholeNumber<std::int16_t>(value, "16");
}
std::int32_t CLng(double value) {
    return wholeNumber<std::int32_t>(value, "32");
}
std::int16_t CInt(QStringView text) {
    return CInt(toNumber(text));
}
std::int32_t CLng(QStringView text) {
    return CLng(toNumber(text));
}

std::int32_t CLng(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::QString:
        return CLng(value.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        // Every numeric type goes through double and is then rounded and range-checked like any
        // other number.
        return CLng(value.toDouble());
    default:
        throw RuntimeError(ErrorKind::TypeMismatch,
                           QStringLiteral("Type mismatch: a value of type %1 is not a number")
                               .arg(QString::fromLatin1(value.typeName())));
    }
}

QString Str(double value) {
    QString digits;
    // Whole values below 1e15 are printed through qint64, so they never take an exponent form.
    // Others get 15 significant digits, with the exponent letter upper-cased: 1e15 becomes "
    // 1E+15".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        digits = QString::number(static_cast<qint64>(value));
    else
        digits = QString::number(value, 'g', 15).toUpper();
    return value < 0 ? digits : u' ' + digits;
}

QString Hex(std::int32_t value) {
    const bool fits16 = value >= std::numeric_limits<std::int16_t>::min() &&
                        value <= std::numeric_limits<std::int16_t>::max();
    // The value is narrowed to 16 bits when it fits that signed range, so -1 gives "FFFF" and
    // -32769 gives "FFFF7FFF".
    const std::uint32_t bits = fits16 ? std::uint16_t(value) : std::uint32_t(value);
    return QString::number(bits, 16).toUpper();
}

std::int64_t CCur(double value) {
    // Scaled before rounding, so 1.23456 becomes 12345.6 and then the count 12346. The negated
    // range test also sends NaN to overflow.
    const double count = std::nearbyint(value * 10000.0);
    // 2^63 is the first count that does not fit; every double below it does.
    constexpr double Limit = 9223372036854775808.0;
    if (!(count >= -Limit && count < Limit))
        overflow(QStringLiteral("%1 does not fit in a fixed-point number").arg(value, 0, 'g', 17));
    return static_cast<std::int64_t>(count);
}

QString StrCur(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // In unsigned arithmetic the most negative count has a magnitude too.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(tenThousandths) : static_cast<std::uint64_t>(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    if (const std::uint64_t fraction = magnitude % 10000; fraction != 0) {
        // For example, the count -25000 has magnitude 25000: the whole part is 2, the fraction
        // 5000 pads to "5000" and chops to "5", giving "-2.5".
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return (negative ? u'-' : u' ') + text;
}

} // namespace numbers
