#include "IdentificationLayouts.h"

#include "SharedNames.h"

namespace calibration {

namespace {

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

// Each span covers a tag of the length the layout is made for and a value of
// five digits.
constexpr int ShortSpan = 17;
constexpr int FullSpan = 14;
// Words 33 to 46 of the full layout are not part of an "MX40" listing.
constexpr int Mx40Fields = 7;

const Layout ShortLayout{LayoutKind::Short,
                         {{PartNumber, 1, 5, 0, ShortSpan},
                          {SerialNumber, 6, 5, 1, ShortSpan},
                          {ModifLevel, 11, 5, 2, ShortSpan}}};

const Layout KeyedLayout{LayoutKind::Keyed,
                         {{SerialNumber, 1, 5, 0, 20},
                          {PartNumber, 6, 5, 5, 20},
                          {PumpModel, 11, 5, 10, 25},
                          {PumpSpecial, 16, 2, 15, 32},
                          {PumpSerialNumber, 18, 5, 17, 26},
                          {MechModLevel, 23, 5, 22, 22},
                          {ModifLevel, 28, 5, 27, 18}}};

const Layout FullLayout{LayoutKind::Full,
                        {{PartNumber, 1, 5, 0, FullSpan},
                         {PumpModel, 6, 5, 1, FullSpan},
                         {PumpSpecial, 11, 2, 2, FullSpan},
                         {PumpSerialNumber, 13, 5, 3, FullSpan},
                         {SerialNumber, 18, 5, 4, FullSpan},
                         {MechModLevel, 23, 5, 5, FullSpan},
                         {ModifLevel, 28, 5, 6, FullSpan},
                         {Operator, 33, 5, 7, FullSpan},
                         {LineBench, 38, 2, 8, FullSpan},
                         {TestStarting, 40, 3, 9, FullSpan},
                         {ProcessNum, 43, 4, 10, FullSpan}}};

} // namespace

const FieldInfo& fieldInfo(Field field) {
    return Fields[field];
}

Layout identificationLayout(const QString& customer, const QString& model) {
    if (customer == customers::Meridallo)
        return ShortLayout;
    if (model == models::Model415)
        return KeyedLayout;
    if (model == models::Mx40)
        return {LayoutKind::Full, FullLayout.fields.first(Mx40Fields)};
    return FullLayout;
}

int keyIndex(const Layout& layout, const LayoutField& field, int place) {
    return layout.kind == LayoutKind::Keyed ? field.key + place - 1 : field.key;
}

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

QString sectionKey(const ModuleValues& values, int k) {
    return k < values.SectionKeys.size() ? values.SectionKeys[k] : QString();
}

} // namespace calibration
