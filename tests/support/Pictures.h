#pragma once
// Pictures of windows in the tests: kept for a person to look at, and read for colours.

#include <string>

class QImage;
class QWidget;

namespace qzn::testing {

// Where QZN_SCREENSHOTS names a folder, keeps a picture of the widget there as "<name>.png".
void keepScreenshot(QWidget* widget, const std::string& name);
// Pixels clearly red: the text of a label drawn in red.
int redPixels(const QImage& image);

} // namespace qzn::testing
