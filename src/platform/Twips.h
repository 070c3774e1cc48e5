#pragma once
#include "PlatformExport.h"

#include <QRect>

class QLabel;
class QWidget;

namespace platform {

// Window layouts are given in twips: 15 twips make one pixel at 96 dpi.
inline constexpr int TwipsPerPixel = 15;

PLATFORM_EXPORT int twipsToPixels(int twips);

// Places a control in its container (left, top, width, height in twips) and
// remembers the twips, so the layout can be read back exactly as given.
PLATFORM_EXPORT void setTwipsGeometry(QWidget& widget, int left, int top, int width, int height);
PLATFORM_EXPORT void moveTwips(QWidget& widget, int left, int top);
// On a window this is the size of its client area, fixed as designed.
PLATFORM_EXPORT void resizeTwips(QWidget& widget, int width, int height);

// The twips last given above (left, top, width, height); a widget never
// placed in twips reports its pixel geometry converted.
PLATFORM_EXPORT QRect twipsGeometry(const QWidget& widget);

// A caption keeps the width its layout gives it. Fonts differ from system to
// system: when the text does not fit in the label's font, the font is made
// smaller until it does (down to a legible size). Call it once the label is
// placed.
PLATFORM_EXPORT void fitCaption(QLabel& label);

} // namespace platform
