/*
 * Defines the editor interface's virtual destructor out of line, so deleting a box through an
 * editor pointer is well defined.
 */
#include "ListingEditor.h"

namespace platform {

ListingEditor::~ListingEditor() = default;

} // namespace platform
