#pragma once
// Contrast as WCAG 2 reckons it, read from pictures of widgets drawn under a skin.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qzn::testing {

// Faults one a line, for a test's message.
inline std::string faultLines(const std::vector<std::string>& faults) {
    std::string out;
    for (const std::string& f : faults)
        out += f + "\n";
    return out;
}

inline double luminance(const QColor& c) {
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How colourful a colour looks: its CIELAB chroma (0 for greys, about 100 for the most vivid).
inline double chroma(const QColor& c) {
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.red()), g = linear(c.green()), b = linear(c.blue());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return std::hypot(500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z)));
}

// What differs between two pictures of the same widget.
struct Difference {
    QColor mode;             // the most frequent colour of the first picture where they differ: the
                             // text's colour (with inkOnly, among the pixels that differ most)
    double modeContrast = 0; // the lowest contrast of that colour to the second picture below it
    QColor under;            // the colour below at that lowest contrast
    double mostContrast = 0; // the highest contrast of any differing pixel to the one below it
    int pixels = 0;
};

// inkOnly: a text at its own size, whose strokes are mostly the blends at their edges; its colour
// is the most frequent among the pixels that stand out nearly most from what lies below them.
inline Difference differenceOf(const QImage& drawn, const QImage& without, bool inkOnly = false) {
    Difference d;
    std::map<QRgb, int> counts;
    const QImage a = drawn.convertToFormat(QImage::Format_RGB32);
    const QImage b = without.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size())
        return d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++d.pixels;
                d.mostContrast = std::max(d.mostContrast, contrast(a.pixelColor(x, y), b.pixelColor(x, y)));
            }
    const double least = inkOnly ? 0.9 * d.mostContrast : 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && contrast(a.pixelColor(x, y), b.pixelColor(x, y)) >= least)
                ++counts[a.pixel(x, y)];
    if (counts.empty())
        return d;
    d.mode = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) {
                                 return l.second < r.second;
                             })->first);
    d.modeContrast = 1e9;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && a.pixelColor(x, y) == d.mode) {
                const double c = contrast(d.mode, b.pixelColor(x, y));
                if (c < d.modeContrast) {
                    d.modeContrast = c;
                    d.under = b.pixelColor(x, y);
                }
            }
    return d;
}

// A text as its form shows it, at its own size and colours: the window's picture where the widget
// lies, with the widget and without it (a copy of the same text at the same place goes with it; a
// shadow copy beside it stays, as part of what the text is read on).
inline Difference shownText(QWidget* text) {
    QWidget* window = text->window();
    const QRect where(text->mapTo(window, QPoint(0, 0)), text->size());
    const QImage drawn = window->grab(where).toImage();
    std::vector<QWidget*> hidden{text};
    if (QWidget* parent = text->parentWidget())
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (sibling != text && sibling->isVisible() && sibling->geometry() == text->geometry())
                hidden.push_back(sibling);
    for (QWidget* w : hidden)
        w->hide();
    const QImage without = window->grab(where).toImage();
    for (QWidget* w : hidden)
        w->show();
    return differenceOf(drawn, without, true);
}

// A text a control draws itself (a frame's title, a button's caption), as its form shows it: the
// window's picture where the control lies (only its part `part` when one is given), with the text
// and with the rule `hide` added to the control's own style sheet to make that text transparent.
inline Difference drawnText(QWidget* control, const QString& hide, QRect part = {}) {
    QWidget* window = control->window();
    if (part.isNull())
        part = control->rect();
    const QRect where(control->mapTo(window, part.topLeft()), part.size());
    const QImage drawn = window->grab(where).toImage();
    const QString own = control->styleSheet();
    // Declarations of its own without a selector go on applying beside the rule.
    const QString kept =
        own.trimmed().isEmpty() || own.contains(QLatin1Char('{')) ? own : "* { " + own + " }";
    control->setStyleSheet(kept + "\n" + hide);
    const QImage without = window->grab(where).toImage();
    control->setStyleSheet(own);
    return differenceOf(drawn, without, true);
}

// A text as the skin draws it: the picture of `shot` with the text, and without it (the rule
// `hide` on `target` makes it transparent). The text is large and bold in both, so the inside of
// its strokes has its full colour, the most frequent colour where the pictures differ.
inline Difference textOn(QWidget* shot, QWidget* target, const QString& hide) {
    const QString large = QStringLiteral("* { font-size: 28px; font-weight: bold; }\n");
    target->setStyleSheet(large);
    const QImage drawn = shot->grab().toImage();
    target->setStyleSheet(large + hide);
    const QImage without = shot->grab().toImage();
    target->setStyleSheet({});
    return differenceOf(drawn, without);
}

} // namespace qzn::testing
