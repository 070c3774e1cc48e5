#include "IdentificationWriter.h"

#include "ListingText.h"
#include "ModuleValues.h"

namespace calibration {

namespace {

constexpr int FieldWidth = 10;

// The characters a field's words carry: its update text padded to ten; the
// process count joined with the boundary pressure, padded to twenty.
QString fieldText(const LayoutField& field, const std::array<QString, FieldCount>& texts) {
    if (joinsBoundary(field))
        return (texts[ProcessNum] + texts[Boundary]).leftJustified(2 * FieldWidth, ' ');
    return texts[field.field].leftJustified(FieldWidth, ' ');
}

} // namespace

bool writeIdentification(platform::ListingEditor& listing, const Layout& layout,
                         const std::array<QString, FieldCount>& updateTexts) {
    ModuleValues& v = mv();
    v.ParamNotFound = 0;
    const bool keyed = layout.kind == LayoutKind::Keyed;
    for (const LayoutField& field : layout.fields) {
        const QString text = fieldText(field, updateTexts);
        for (int place = 1; place <= field.words; ++place) {
            const QString& tag = v.SectionLines[keyIndex(layout, field, place)];
            const int occurrence = keyed ? 1 : field.firstWord + place - 1;
            SetParamInListing(tag, text, 2 * place - 1, 2 * place, std::int16_t(occurrence),
                              listing);
        }
    }
    return v.ParamNotFound == 0;
}

} // namespace calibration
