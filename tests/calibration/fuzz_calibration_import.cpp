// The calibration import over any listing and any calibration read: the plan
// either refuses with a RuntimeError or its replacements, applied in order,
// each replace one record from its ",name," (blanks allowed around the name)
// up to the record's line end (CR LF or LF), the carets land on a record's
// leading comma, and a name reported missing is indeed missing. The import
// writes records it finds again: importing into its own result changes
// nothing.
//
// Input: one flags byte (bit 0: MERIDALLO path, bit 1: model "MX40"), the
// calibration read as "name=value" lines, a NUL byte, then the listing.
#include "CalibrationImport.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ListingText.h"
#include "ModuleValues.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <algorithm>

using namespace calibration;

namespace {

// A listing far beyond any controller's.
constexpr std::size_t MaxInput = 256 * 1024;

// A text without the blanks at its ends (a TAB stays, as in the loader).
QStringView withoutBlanks(QStringView text) {
    while (text.startsWith(u' '))
        text = text.sliced(1);
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// Whether `record` (from its leading comma on) holds `name` as its name field,
// blanks around either aside.
bool namesRecord(const QString& record, const QString& name) {
    const qsizetype end = record.indexOf(u',', 1);
    return record.startsWith(u',') && end > 0 &&
           withoutBlanks(QStringView(record).sliced(1, end - 1)) == withoutBlanks(name);
}

QString applied(QString text, const ImportPlan& plan, const ModuleValues& values, ImportPath path) {
    const QString separator =
        path == ImportPath::Meridallo ? QStringLiteral(",") : QStringLiteral(", ");
    int found = 0;
    for (const Replacement& r : plan.replacements) {
        require(r.start >= 0 && r.length >= 0 && r.start + r.length <= text.size());
        require(r.start + r.length < text.size() && isListingLineEnd(text[r.start + r.length]));
        const QString old = text.mid(r.start, r.length);
        require(std::none_of(old.begin(), old.end(), isListingLineEnd));
        // Names are taken in order; the replacement names the record it found.
        while (found < ModuleValues::CalibSize && !namesRecord(old, values.CalibNames[found]))
            ++found;
        require(found < ModuleValues::CalibSize &&
                r.text.startsWith(separator + values.CalibNames[found] + u','));
        text.replace(r.start, r.length, r.text);
    }
    return text;
}

// A listing of whole records: an address line without commas, then lines of
// size, name and value, each ended by CR LF; and names without commas or line
// ends. Only there does a match always find a record's name field, so that
// importing into the result finds the records written before.
bool recordsOnly(const QString& listing, const QStringList& read) {
    for (const QString& r : read) {
        const QString name = r.section(u'=', 0, 0);
        if (name.contains(u',') || name.contains(u'\r') || name.contains(u'\n'))
            return false;
    }
    QStringList lines = listing.split(QStringLiteral("\r\n"));
    if (!lines.takeLast().isEmpty() || lines.isEmpty() || lines.takeFirst().contains(u','))
        return false;
    return std::all_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.count(u',') == 2 && !line.contains(u'\r') && !line.contains(u'\n');
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<FuzzInput> input = FuzzInput::split(data, size, 2, MaxInput);
    if (!input)
        return 0;
    resetModuleValues();
    ModuleValues& values = mv();
    const ImportPath path = input->flags & 1 ? ImportPath::Meridallo : ImportPath::Other;
    values.DeviceModel = input->flags & 2 ? models::Mx40 : QStringLiteral("700");
    const QStringList read = input->lines(0, ModuleValues::CalibSize);
    values.CalibLast = std::int16_t(read.size() - 1);
    for (int i = 0; i < read.size(); ++i) {
        values.CalibNames[i] = read[i].section(u'=', 0, 0);
        values.CalibValues[i] = read[i].section(u'=', 1);
    }
    const QString& listing = input->parts[1];

    ImportPlan plan;
    try {
        plan = planImport(listing, values, path);
    } catch (const platform::RuntimeError&) {
        return 0; // a value that is no number, or a record without a line end
    }
    const QString result = applied(listing, plan, values, path);
    if (!plan.complete) {
        require(!result.contains(u',' + plan.missingName + u',') &&
                !result.contains(QStringLiteral(", ") + plan.missingName + u','));
        return 0;
    }
    if (plan.replacements.isEmpty())
        require(plan.caret == 0);
    else
        require(plan.caret >= 0 && plan.caret < result.size() && result[plan.caret] == u',');
    if (recordsOnly(listing, read)) {
        const ImportPlan again = planImport(result, values, path);
        require(again.complete && applied(result, again, values, path) == result);
    }
    return 0;
}
