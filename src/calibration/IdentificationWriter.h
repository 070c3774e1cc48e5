#pragma once

#include "IdentificationLayouts.h"

#include <QString>
#include <array>

namespace platform {
class ListingEditor;
}

namespace calibration {

// Writes the identification of the update boxes into the listing as header
// words, with the layout the revision panels were read with (the customer
// code may have changed since): each word behind its tag (a section line,
// searched whole), in place of the tag and the old value, in red. A word that
// cannot be written is told by its own message and sets ParamNotFound; the
// others are still written. True when every word was written.
bool writeIdentification(platform::ListingEditor& listing, const Layout& layout,
                         const std::array<QString, FieldCount>& updateTexts);

} // namespace calibration
