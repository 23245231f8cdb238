#pragma once
// Pictures of windows in the tests: kept for a person to look at, and read for colours.

#include <string>

class QColor;
class QImage;
class QWidget;

namespace qzn::testing {

// Where QZN_SCREENSHOTS names a folder, keeps a picture of the widget there as "<name>.png".
void keepScreenshot(QWidget* widget, const std::string& name);
// A red of a design as the skins show it: the pure red hue, darker on a light skin and lighter on
// a dark one so as to be read there, never so dark or light that it looks black or white.
bool isRed(const QColor& colour);
// Pixels clearly red: the text of a label drawn in red.
int redPixels(const QImage& image);

} // namespace qzn::testing
