#include "tests/support/Pictures.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace qzn::testing {

void keepScreenshot(QWidget* widget, const std::string& name) {
    if (const char* folder = std::getenv("QZN_SCREENSHOTS"))
        widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

int redPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    return n;
}

} // namespace qzn::testing
