#pragma once

#include "ModuleValues.h"

#include <QList>
#include <QString>
#include <array>

// The identification a parameter listing carries as header words: the twelve
// fields of the revision panels and the three layouts that say which words,
// keys and occurrences make up each field.
namespace calibration {

// The fields in the order of the panel rows (row = field + 1).
enum Field {
    PartNumber,
    SerialNumber,
    ModifLevel,
    PumpModel,
    PumpSpecial,
    PumpSerialNumber,
    MechModLevel,
    Operator,
    LineBench,
    TestStarting,
    ProcessNum,
    Boundary,
    FieldCount
};

struct FieldInfo {
    QString caption;  // label caption, without the colon of rows 1 to 3
    int listingChars; // characters the full layout carries
    int updateWidth;  // the update box's text is padded to this many characters
    QString RevisionRecord::*member;
};
const FieldInfo& fieldInfo(Field field);

// short: MERIDALLO; keyed: model "415 / 627"; full: every other model.
enum class LayoutKind { Short, Keyed, Full };

// One field of a layout. Short and full layouts: word w is the w-th
// occurrence of the field's key. Keyed layout: word w is the first occurrence
// of key w - 1.
struct LayoutField {
    Field field;
    int firstWord;
    int words;
    int key;
};

struct Layout {
    LayoutKind kind;
    QList<LayoutField> fields;
};

// The layout for a customer and model; the full layout of "MX40" stops after
// word 32 (HW Modif. Level).
Layout identificationLayout(const QString& customer, const QString& model);

// The search key of one word (1-based `place` within its field).
int keyIndex(const Layout& layout, const LayoutField& field, int place);

// The process count shares its words with the boundary pressure: its field
// holds the first character, the boundary pressure the other seven.
inline bool joinsBoundary(const LayoutField& field) {
    return field.field == ProcessNum;
}

// The box a field's character goes to (0-based character of the field).
inline Field boxOf(const LayoutField& field, int character) {
    return joinsBoundary(field) && character > 0 ? Boundary : field.field;
}

// Rebuilds SectionKeys from SectionLines when SectionLinesNew is set: element
// k less its first character; an empty line keeps the key its index had.
// SectionLinesNew is cleared.
void rebuildSectionKeys(ModuleValues& values);

// The key of index k ("" when none was built).
QString sectionKey(const ModuleValues& values, int k);

} // namespace calibration
