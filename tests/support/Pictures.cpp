#include "tests/support/Pictures.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace qzn::testing {

void keepScreenshot(QWidget* widget, const std::string& name) {
    if (const char* folder = std::getenv("QZN_SCREENSHOTS"))
        widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

bool isRed(const QColor& colour) {
    const QColor c = colour.toHsl();
    const int hue = c.hslHue();
    return hue >= 0 && (hue <= 10 || hue >= 350) && c.hslSaturationF() >= 0.8f && c.lightnessF() >= 0.23f &&
           c.lightnessF() <= 0.9f;
}

int redPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixelColor(x, y)))
                ++n;
    return n;
}

} // namespace qzn::testing
