/*
 * Converts form layout between twips and pixels and places or reads Qt widget geometry in twips.
 * All conversions go through the desktop's functions, so forms and desktop placements round alike.
 * frameMetrics gives the pixel frame for each BorderStyle. A null control is ignored by the
 * setters and reads as 0 from the getters.
 */
#include "platform/ui/Twips.h"

#include "platform/desktop/Api.h"

#include <QWidget>

namespace qzn::ui {

// Values are {left, top, right, bottom} in pixels. For example, Sizable adds 4+4 = 8 pixels of
// width and 26+4 = 30 pixels of height around the client area.
FrameMetrics frameMetrics(BorderStyle style) {
    switch (style) {
    case BorderStyle::None:
        return {};
    case BorderStyle::FixedSingle:
    case BorderStyle::FixedDialog:
        return {3, 25, 3, 3};
    case BorderStyle::Sizable:
        return {4, 26, 4, 4};
    case BorderStyle::FixedToolWindow:
        return {3, 19, 3, 3};
    case BorderStyle::SizableToolWindow:
        return {4, 20, 4, 4};
    }
    // Reached only for a value outside the enumerators, such as an integer 6 cast to BorderStyle,
    // which gets no frame.
    return {};
}

// The desktop's conversions: one rule for the forms and the desktop's own placements.
int twipsPerPixel() {
    return desktop::twipsPerPixel();
}

int twipsToPixels(double twips) {
    return desktop::twipsToPixels(twips);
}

int pixelsToTwips(int pixels) {
    return desktop::pixelsToTwips(pixels);
}

// Each of the four values is converted on its own, so the pixel width comes from the twips width
// and not from the converted right edge.
QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

void placeTwips(QWidget* control, int left, int top, int width, int height) {
    if (control)
        control->setGeometry(twipsRect(left, top, width, height));
}

void moveTwips(QWidget* control, int left, int top) {
    if (control)
        control->move(twipsToPixels(left), twipsToPixels(top));
}

int leftTwips(const QWidget* control) {
    return control ? pixelsToTwips(control->x()) : 0;
}

int topTwips(const QWidget* control) {
    return control ? pixelsToTwips(control->y()) : 0;
}

int widthTwips(const QWidget* control) {
    return control ? pixelsToTwips(control->width()) : 0;
}

int heightTwips(const QWidget* control) {
    return control ? pixelsToTwips(control->height()) : 0;
}

} // namespace qzn::ui
