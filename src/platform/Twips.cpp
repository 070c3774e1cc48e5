/*
 * Places widgets in twips by converting to pixels, and keeps the given twips as dynamic properties
 * so twipsGeometry returns them exactly instead of re-deriving them from rounded pixels. A widget
 * never placed this way reports its pixel geometry multiplied by TwipsPerPixel. fitCaption shrinks
 * a label's font one pixel at a time until its text fits the label's content width.
 */
#include "Twips.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <cmath>

namespace platform {

namespace {

// Dynamic properties holding the twips of a widget.
constexpr const char* LeftKey = "twipsLeft";
constexpr const char* TopKey = "twipsTop";
constexpr const char* WidthKey = "twipsWidth";
constexpr const char* HeightKey = "twipsHeight";

// The smallest font a caption is shrunk to.
constexpr int MinCaptionPixels = 8;

// Returns the stored twips, or the pixel value converted when the property was never set: a widget
// 20 pixels wide reports 300 twips.
int stored(const QWidget& widget, const char* key, int pixels) {
    const QVariant v = widget.property(key);
    return v.isValid() ? v.toInt() : pixels * TwipsPerPixel;
}

} // namespace

int twipsToPixels(int twips) {
    // Rounds to the nearest pixel: 22 twips are 1.47 pixels and give 1, while 23 twips are 1.53
    // pixels and give 2.
    return static_cast<int>(std::lround(twips / static_cast<double>(TwipsPerPixel)));
}

void setTwipsGeometry(QWidget& widget, int left, int top, int width, int height) {
    moveTwips(widget, left, top);
    resizeTwips(widget, width, height);
}

void moveTwips(QWidget& widget, int left, int top) {
    widget.setProperty(LeftKey, left);
    widget.setProperty(TopKey, top);
    widget.move(twipsToPixels(left), twipsToPixels(top));
}

void resizeTwips(QWidget& widget, int width, int height) {
    widget.setProperty(WidthKey, width);
    widget.setProperty(HeightKey, height);
    const QSize size(twipsToPixels(width), twipsToPixels(height));
    // A window's size is fixed as well as set, so its client area cannot be resized away from the
    // designed layout.
    if (widget.isWindow())
        widget.setFixedSize(size);
    else
        widget.resize(size);
}

QRect twipsGeometry(const QWidget& widget) {
    const QRect px = widget.geometry();
    return {stored(widget, LeftKey, px.x()), stored(widget, TopKey, px.y()),
            stored(widget, WidthKey, px.width()), stored(widget, HeightKey, px.height())};
}

void fitCaption(QLabel& label) {
    QFont font = label.font();
    int pixels = QFontInfo(font).pixelSize();
    const int width = label.contentsRect().width();
    // Stops at MinCaptionPixels even when the text still does not fit.
    while (pixels > MinCaptionPixels && QFontMetrics(font).horizontalAdvance(label.text()) > width)
        font.setPixelSize(--pixels);
    label.setFont(font);
}

} // namespace platform
