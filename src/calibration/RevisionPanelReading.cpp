#include "RevisionPanelReading.h"

#include "CalibrationImport.h"
#include "ListingText.h"
#include "ModuleValues.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <algorithm>

using platform::ErrorKind;
using platform::RuntimeError;

namespace calibration {

namespace {

const QString DesignText(10, QLatin1Char(' '));
// A header word's value is read from this many characters after its key.
constexpr int WordChars = 5;

// The 1-based position of a word's key in the listing, 0 when it is missing.
int wordPosition(const QString& listing, const Layout& layout, const QString& key, int word) {
    if (key.isEmpty())
        return 0;
    if (layout.kind == LayoutKind::Keyed)
        return int(listing.indexOf(key, 0, Qt::CaseSensitive)) + 1;
    return FindNth(listing, key, std::int16_t(word), 1);
}

QString wordNotFound(int word, const QString& key) {
    return QStringLiteral("Identification word %1 not found: tag \"%2\"").arg(word).arg(key);
}

// The update text of a field: the revision text padded to its width.
QString updateText(const ModuleValues& values, Field field) {
    const FieldInfo& info = fieldInfo(field);
    const QString& text = values.RevisionData.*info.member;
    if (text.size() > info.updateWidth)
        throw RuntimeError(ErrorKind::OutOfRange,
                           QStringLiteral("%1 \"%2\" is longer than %3 characters")
                               .arg(info.caption, text)
                               .arg(info.updateWidth));
    return text.leftJustified(info.updateWidth, QLatin1Char(' '));
}

// Marks an update box whose text differs from its current twin. The listing
// carries four characters of the pump special model: those are compared
// with the first four of its update box.
void mark(PanelReading& r, Field field) {
    const QString update = field == PumpSpecial
                               ? r.update[field].left(fieldInfo(PumpSpecial).listingChars)
                               : r.update[field];
    if (update != r.current[field])
        r.marked[field] = true;
}

void fill(PanelReading& r, const ModuleValues& values, Field from, Field to) {
    for (int f = from; f <= to; ++f)
        r.update[f] = updateText(values, Field(f));
}

void markRange(PanelReading& r, Field from, Field to) {
    for (int f = from; f <= to; ++f)
        mark(r, Field(f));
}

// Reads every word of the layout into the current boxes, up to a missing one
// (its message set).
void readWords(PanelReading& r, const QString& listing, const Layout& layout,
               const ModuleValues& values) {
    for (const LayoutField& field : layout.fields) {
        for (int place = 1; place <= field.words; ++place) {
            const int word = field.firstWord + place - 1;
            const QString key = sectionKey(values, keyIndex(layout, field, place));
            const int p = wordPosition(listing, layout, key, word);
            if (p == 0) {
                r.notFound = wordNotFound(word, key);
                return;
            }
            const QString pair =
                headerWordCharacters(QStringView(listing).mid(p - 1 + key.size(), WordChars));
            for (int c = 0; c < 2; ++c)
                r.current[boxOf(field, 2 * (place - 1) + c)] += pair[c];
        }
    }
}

// The current boxes: the words the listing holds; when key 0 or a word is
// missing, the message and the boxes as far as they were read.
void readCurrent(PanelReading& r, const QString& listing, const Layout& layout,
                 const ModuleValues& values) {
    if (layout.kind != LayoutKind::Keyed) {
        const QString key0 = sectionKey(values, 0);
        if (key0.isEmpty() || !listing.contains(key0, Qt::CaseSensitive)) {
            r.notFound = parameterNotFound(key0.chopped(std::min<qsizetype>(2, key0.size())));
            return;
        }
    }
    readWords(r, listing, layout, values);
}

} // namespace

PanelReading::PanelReading() {
    current.fill(DesignText);
    update.fill(DesignText);
    marked.fill(false);
    visible.fill(true);
}

QString headerWordCharacters(QStringView fiveCharacters) {
    QStringView digits = fiveCharacters;
    while (!digits.isEmpty() && (digits.front() == u' ' || isListingLineEnd(digits.front())))
        digits = digits.sliced(1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (isListingLineEnd(digits[i])) {
            digits = digits.first(i);
            break;
        }
    }
    const std::int32_t value = numbers::CLng(digits);
    const QString hex = numbers::Hex(value).rightJustified(4, QLatin1Char('0'));
    const QChar pair[] = {QChar(char16_t(hex.first(2).toUInt(nullptr, 16))),
                          QChar(char16_t(hex.mid(2, 2).toUInt(nullptr, 16)))};
    return QString(pair, 2);
}

PanelReading readRevisionPanels(const QString& listing, ModuleValues& values) {
    PanelReading r;
    r.layout = identificationLayout(values.CurrentCustomer, values.DeviceModel);
    const Layout& layout = r.layout;
    for (const LayoutField& field : layout.fields) {
        r.current[field.field].clear();
        if (joinsBoundary(field))
            r.current[Boundary].clear();
    }
    rebuildSectionKeys(values);
    readCurrent(r, listing, layout, values);

    // The update boxes hold what the write-back writes: the controller's
    // identification, whether or not the listing's own words could be read.
    fill(r, values, PartNumber, ModifLevel);
    markRange(r, PartNumber, ModifLevel);
    if (layout.kind == LayoutKind::Short) {
        r.shortPanels = true;
        for (int f = PumpModel; f < FieldCount; ++f)
            r.visible[f] = false;
        return r;
    }
    const bool model415 = values.DeviceModel == models::Model415;
    for (int f = Operator; f < FieldCount; ++f)
        r.visible[f] = !model415;
    fill(r, values, PumpModel, MechModLevel);
    if (!model415 && values.DeviceModel != models::Mx40)
        fill(r, values, Operator, Boundary);
    markRange(r, PumpModel, MechModLevel);
    if (!model415)
        markRange(r, Operator, Boundary);
    return r;
}

} // namespace calibration
