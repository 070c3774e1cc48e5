#pragma once
#include "PlatformExport.h"

#include <QString>
#include <Qt>

namespace platform {

// What the listing helpers of the link do with a box holding a listing: read
// its whole text, select (0-based start, then length), colour the selection
// and replace it. ListingBox is the real one; the link needs no widgets.
class PLATFORM_EXPORT ListingEditor {
public:
    virtual ~ListingEditor();

    virtual QString text() const = 0;
    // False when the box clamped the request to its text.
    virtual bool setSelStart(int start) = 0;
    virtual bool setSelLength(int length) = 0;
    // The colour of the selection and of the text that replaces it.
    virtual void setSelColor(Qt::GlobalColor color) = 0;
    virtual void setSelText(const QString& text) = 0;
};

} // namespace platform
