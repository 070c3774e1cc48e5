#include "CalibrationImport.h"

#include "ListingText.h"
#include "ModuleValues.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

using platform::ErrorKind;
using platform::RuntimeError;

namespace calibration {

namespace {

// The value a record of the import gets; the operator learns which
// parameter's value could not be taken.
QString importedValue(const ModuleValues& values, int i, ImportPath path) {
    const QString& read = values.CalibValues[i];
    try {
        if (path == ImportPath::Meridallo)
            return signedWordValue(read);
        return values.DeviceModel == models::Mx40 ? mx40Value(read) : listingValue(read);
    } catch (const RuntimeError& e) {
        throw RuntimeError(
            e.kind(),
            QStringLiteral("Calibration value of %1: %2").arg(values.CalibNames[i], e.message()));
    }
}

QString importedRecord(const ModuleValues& values, int i, ImportPath path) {
    const QString separator =
        path == ImportPath::Meridallo ? QStringLiteral(",") : QStringLiteral(", ");
    return separator + values.CalibNames[i] + QLatin1Char(',') + importedValue(values, i, path);
}

// A text the controller sent, made fit to stand inside a file name: path
// separators and control characters become "_", so it never names a folder.
QString fileNamePart(QString text) {
    for (QChar& c : text)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    return text;
}

// The 0-based index of the comma before the first record whose name field
// is `name` (exact case), or -1. The loader trims blanks around every field,
// so blanks may stand on either side of the name: ", NAME," is how this
// import itself writes a record.
int recordAt(const QString& listing, const QString& name) {
    const QRegularExpression field(
        QStringLiteral(", *%1 *,").arg(QRegularExpression::escape(name)));
    return int(listing.indexOf(field));
}

} // namespace

ImportPath importPathFor(const QString& customer) {
    return customer == customers::Meridallo ? ImportPath::Meridallo : ImportPath::Other;
}

QString signedWordValue(const QString& read) {
    const std::int32_t value = numbers::CLng(read);
    return QString::number(value >= 32768 && value <= 65535 ? value - 65536 : value);
}

QString Float2Hex(float value) {
    return QStringLiteral("%1")
        .arg(std::bit_cast<std::uint32_t>(value), 8, 16, QLatin1Char('0'))
        .toUpper();
}

QString mx40Value(const QString& read) {
    const double quotient = numbers::toNumber(read) / 100.0;
    if (std::abs(quotient) > double(std::numeric_limits<float>::max()))
        throw RuntimeError(ErrorKind::Overflow,
                           QStringLiteral("Overflow: %1 / 100 exceeds single precision").arg(read));
    const QString digits = Float2Hex(static_cast<float>(quotient));
    return QString::number(static_cast<std::int32_t>(digits.toUInt(nullptr, 16)));
}

QString listingValue(const QString& read) {
    // The loader's own reading of a value field: what it refuses (a comma, a
    // quote or a line end, which would break the record, letters, a number
    // beyond 32 bits) would stop the reload; what it takes, it rounds itself.
    numbers::CLng(read);
    return read;
}

ImportPlan planImport(QString listing, const ModuleValues& values, ImportPath path) {
    ImportPlan plan;
    int first = 0; // 1-based position of the first-found record's comma
    const int last = std::min<int>(values.CalibLast, ModuleValues::CalibSize - 1);
    for (int i = 0; i <= last; ++i) {
        const QString& name = values.CalibNames[i];
        if (path == ImportPath::Other && name.isEmpty())
            continue;
        const int at = recordAt(listing, name);
        if (at < 0) {
            plan.complete = false;
            plan.missingName = name;
            return plan;
        }
        if (first == 0 || at + 1 < first)
            first = at + 1;
        // The record ends at its own line end, CR LF or LF alike.
        const int end = listingLineEnd(listing, at);
        if (end == listing.size())
            throw RuntimeError(ErrorKind::InputPastEndOfFile,
                               QStringLiteral("The record of %1 has no line end").arg(name));
        Replacement replacement{at, end - at, importedRecord(values, i, path)};
        listing.replace(replacement.start, replacement.length, replacement.text);
        plan.replacements << replacement;
    }
    plan.caret = first == 0 ? 0 : first - 1;
    return plan;
}

QString parameterNotFound(const QString& name) {
    return QStringLiteral("Parameter \"") + name + QStringLiteral("\" not found");
}

QString proposedName(const QString& loadedPath, const QString& serialNumber) {
    if (loadedPath.size() < 4)
        throw RuntimeError(
            ErrorKind::OutOfRange,
            QStringLiteral("The parameter listing path \"%1\" has no extension").arg(loadedPath));
    const QString suffix =
        serialNumber.isEmpty() ? QStringLiteral("xxx") : fileNamePart(serialNumber);
    return loadedPath.chopped(4) + QLatin1Char('_') + suffix + QStringLiteral(".txt");
}

} // namespace calibration
