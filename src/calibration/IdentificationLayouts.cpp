/*
 * Tables of the identification fields and of how each layout places them in the listing's
 * identification words, chosen by customer and model. Each Field indexes Fields for its caption,
 * two numbers and the RevisionRecord member it maps to; a Layout lists the fields it places in
 * order, each with three numbers and a key. keyIndex turns a field's key into the index used for a
 * given place. rebuildSectionKeys caches keys from the section lines, and sectionKey gives an
 * empty key until that has run.
 */
#include "IdentificationLayouts.h"

#include "SharedNames.h"

namespace calibration {

namespace {

// Indexed by Field value in fieldInfo, so the order must match the Field enumeration.
const std::array<FieldInfo, FieldCount> Fields{{
    {QStringLiteral("Part Number"), 10, 10, &RevisionRecord::RevPartNumber},
    {QStringLiteral("Serial Number"), 10, 10, &RevisionRecord::RevSerialNumber},
    {QStringLiteral("HW Modif. Level"), 10, 10, &RevisionRecord::RevModifLevel},
    {QStringLiteral("Pump Model Number"), 10, 10, &RevisionRecord::RevPumpModel},
    {QStringLiteral("Pump Special Model Number"), 4, 10, &RevisionRecord::RevPumpSpecial},
    {QStringLiteral("Pump Serial Number"), 10, 10, &RevisionRecord::RevPumpSerialNumber},
    {QStringLiteral("Mechanical Modif. Level"), 10, 10, &RevisionRecord::RevMechModLevel},
    {QStringLiteral("Operator Identifier"), 10, 10, &RevisionRecord::RevOperator},
    {QStringLiteral("Line and Bench Identifier"), 4, 4, &RevisionRecord::RevLineBench},
    {QStringLiteral("Test Starting Date"), 6, 6, &RevisionRecord::RevTestStarting},
    {QStringLiteral("Number of Process Done"), 1, 1, &RevisionRecord::RevProcessNum},
    {QStringLiteral("Boundary Pressure"), 7, 7, &RevisionRecord::RevBoundary},
}};

// Words 33 to 46 of the full layout are not part of an "MX40" listing.
constexpr int Mx40Fields = 7;

const Layout ShortLayout{LayoutKind::Short,
                         {{PartNumber, 1, 5, 0}, {SerialNumber, 6, 5, 1}, {ModifLevel, 11, 5, 2}}};

// Keys here are bases that keyIndex offsets by place.
const Layout KeyedLayout{LayoutKind::Keyed,
                         {{SerialNumber, 1, 5, 0},
                          {PartNumber, 6, 5, 5},
                          {PumpModel, 11, 5, 10},
                          {PumpSpecial, 16, 2, 15},
                          {PumpSerialNumber, 18, 5, 17},
                          {MechModLevel, 23, 5, 22},
                          {ModifLevel, 28, 5, 27}}};

const Layout FullLayout{LayoutKind::Full,
                        {{PartNumber, 1, 5, 0},
                         {PumpModel, 6, 5, 1},
                         {PumpSpecial, 11, 2, 2},
                         {PumpSerialNumber, 13, 5, 3},
                         {SerialNumber, 18, 5, 4},
                         {MechModLevel, 23, 5, 5},
                         {ModifLevel, 28, 5, 6},
                         {Operator, 33, 5, 7},
                         {LineBench, 38, 2, 8},
                         {TestStarting, 40, 3, 9},
                         {ProcessNum, 43, 4, 10}}};

} // namespace

const FieldInfo& fieldInfo(Field field) {
    return Fields[field];
}

// The customer check comes first, so that customer gets the short layout whatever the model; the
// third case keeps the full layout's first seven fields, PartNumber to ModifLevel.
Layout identificationLayout(const QString& customer, const QString& model) {
    if (customer == customers::Meridallo)
        return ShortLayout;
    if (model == models::Model415)
        return KeyedLayout;
    if (model == models::Mx40)
        return {LayoutKind::Full, FullLayout.fields.first(Mx40Fields)};
    return FullLayout;
}

// In the keyed layout the key is offset by the 1-based place: key 5 at place 3 gives 7. Other
// layouts ignore place.
int keyIndex(const Layout& layout, const LayoutField& field, int place) {
    return layout.kind == LayoutKind::Keyed ? field.key + place - 1 : field.key;
}

// Runs only when SectionLinesNew is set and clears it, so repeated calls do nothing until the
// lines change; each non-empty line's key is the line without its first character, and empty lines
// leave their key as it was.
void rebuildSectionKeys(ModuleValues& values) {
    if (!values.SectionLinesNew)
        return;
    values.SectionKeys.resize(ModuleValues::SectionSize);
    for (int k = 0; k < ModuleValues::SectionSize; ++k) {
        if (!values.SectionLines[k].isEmpty())
            values.SectionKeys[k] = values.SectionLines[k].mid(1);
    }
    values.SectionLinesNew = false;
}

// An index at or past the end, as before the first rebuild, gives an empty key instead of failing.
QString sectionKey(const ModuleValues& values, int k) {
    return k < values.SectionKeys.size() ? values.SectionKeys[k] : QString();
}

} // namespace calibration
