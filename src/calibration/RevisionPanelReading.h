#pragma once

#include "IdentificationLayouts.h"

#include <QString>
#include <array>

struct ModuleValues;

// What the two revision panels of the calibration window show: the
// identification the listing holds (current boxes) beside the one read from
// the controller (update boxes), marks where they differ, and which rows and
// which geometry the customer and model give.
namespace calibration {

struct PanelReading {
    // As designed: every box ten blanks, nothing marked, every row shown, the
    // panels in their design place.
    PanelReading();

    std::array<QString, FieldCount> current;
    std::array<QString, FieldCount> update;
    std::array<bool, FieldCount> marked;
    std::array<bool, FieldCount> visible;
    // The MERIDALLO panels: three rows, the listings taller.
    bool shortPanels = false;
    // A tag or a word the listing lacks: the message the operator gets; the
    // current boxes then stay as far as they were read. The update boxes,
    // marks and rows do not depend on it.
    QString notFound;
    // The layout the panels were read with, which the write-back uses.
    Layout layout{};
};

// Reads the header words of `listing` with the layout of the customer and
// model, after rebuilding the search keys when the section lines are new.
// RuntimeError when the characters after a key are no number or a revision
// text is longer than its update box.
PanelReading readRevisionPanels(const QString& listing, ModuleValues& values);

// The two characters of a header word held in decimal in the five characters
// after its key; blanks and the record's line end around the digits do not
// count. RuntimeError (TypeMismatch) when they hold no number.
QString headerWordCharacters(QStringView fiveCharacters);

} // namespace calibration
