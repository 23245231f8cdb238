#pragma once
// Twips and pixels. Forms and controls are laid out in twips (1440 to the inch, 15 to the pixel
// at 96 DPI); a form's Width and Height in twips are its outer size, frame included.

#include "platform/desktop/Types.h"

#include <QRect>

class QWidget;

namespace qzn::ui {

// The form's BorderStyle, with the original values.
enum class BorderStyle {
    None = 0,
    FixedSingle = 1,
    Sizable = 2,
    FixedDialog = 3,
    FixedToolWindow = 4,
    SizableToolWindow = 5,
};

// The frame around a form's client area, in pixels.
struct FrameMetrics {
    int left = 0;
    int top = 0; // border and caption bar
    int right = 0;
    int bottom = 0;
    int extraWidth() const { return left + right; }
    int extraHeight() const { return top + bottom; }
};

FrameMetrics frameMetrics(BorderStyle style);

// Screen.TwipsPerPixelX/Y of the desktop.
int twipsPerPixel();
// Rounded to the nearest pixel.
int twipsToPixels(double twips);
int pixelsToTwips(int pixels);

// A rectangle given in twips, in pixels.
QRect twipsRect(int left, int top, int width, int height);
// Places a control at Left/Top/Width/Height twips inside its container (the parent widget).
void placeTwips(QWidget* control, int left, int top, int width, int height);
void moveTwips(QWidget* control, int left, int top);
// Left, Top, Width, Height of a control in twips, from its pixel geometry.
int leftTwips(const QWidget* control);
int topTwips(const QWidget* control);
int widthTwips(const QWidget* control);
int heightTwips(const QWidget* control);

} // namespace qzn::ui
