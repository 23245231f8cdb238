#include "platform/skin/TextColours.h"

#include <QApplication>
#include <QEvent>
#include <QGradient>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace qzn::skin {
namespace {

double luminance(const QColor& c) {
    auto linear = [](double s) { return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double leastContrast(const QColor& c, const std::vector<QColor>& under) {
    double least = 21.0;
    for (const QColor& u : under)
        least = std::min(least, contrastRatio(c, u));
    return least;
}

// What a text was given: its design colour, the style declarations kept with it, and what
// decides what lies under it.
struct Entry {
    QColor design;
    QString rules;
    std::vector<QColor> picture; // a fixed picture under the text
    QPointer<QWidget> text;      // the text this one is the shadow of
    QColor shown;
    bool lookTitle = false; // a frame's title in the look's own title colour
};

// The colour the look in use draws a frame's title in, read from a frame it draws: the title large
// and bold, so that the inside of its strokes has the full colour, with its text and without it.
QColor lookTitleColour() {
    static QString readFor;
    static QColor colour;
    const QString look = qApp->styleSheet();
    if (colour.isValid() && look == readFor)
        return colour;
    QGroupBox probe(QStringLiteral("国"));
    probe.resize(120, 90);
    const QString large = QStringLiteral("QGroupBox { font-size: 48px; font-weight: bold; }");
    probe.setStyleSheet(large);
    const QImage with = probe.grab().toImage().convertToFormat(QImage::Format_RGB32);
    probe.setStyleSheet(large + QStringLiteral(" QGroupBox::title { color: transparent; }"));
    const QImage without = probe.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < with.height() && with.size() == without.size(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ++counts[with.pixel(x, y)];
    if (counts.empty())
        return probe.palette().color(QPalette::WindowText);
    colour = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                 return a.second < b.second;
                             })->first);
    readFor = look;
    return colour;
}

// Keeps the entries and chooses each text's colour when its widget is polished, when its look
// changes and when asked.
class TextColours : public QObject {
public:
    static TextColours& instance() {
        static QPointer<TextColours> self;
        if (!self)
            self = new TextColours(qApp);
        return *self;
    }

    void set(QWidget* w, Entry entry) {
        if (!w)
            return;
        if (!m_entries.contains(w)) {
            w->installEventFilter(this);
            connect(w, &QObject::destroyed, this, [this, w] { m_entries.remove(w); });
        }
        m_entries.insert(w, std::move(entry));
        choose(w);
    }

    QColor shown(const QWidget* w) const {
        auto it = m_entries.constFind(const_cast<QWidget*>(w));
        return it == m_entries.constEnd() ? QColor() : it->shown;
    }

    void refresh() {
        // Texts first, then the shadows that depend on them.
        const QList<QWidget*> widgets = m_entries.keys();
        for (bool shadows : {false, true})
            for (QWidget* w : widgets)
                if (m_entries.contains(w) && bool(m_entries[w].text) == shadows)
                    choose(w);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Polish) {
            choose(w);
        } else if (event->type() == QEvent::StyleChange && !m_choosing) {
            // A new look reaches the widgets one by one; the containers' colours are all known
            // once it has reached every one of them.
            QTimer::singleShot(0, w, [this, w] { choose(w); });
        }
        return false;
    }

private:
    using QObject::QObject;

    // The look's background under a widget: the nearest container's that is filled. A container
    // is polished before its children; until then it has the application's colours, and the
    // widget's own polish chooses again.
    static std::vector<QColor> lookUnder(const QWidget* w) {
        for (QWidget* c = w->parentWidget(); c; c = c->parentWidget()) {
            const QBrush brush = c->palette().brush(c->backgroundRole());
            if (const QGradient* g = brush.gradient()) {
                std::vector<QColor> stops;
                for (const QGradientStop& s : g->stops())
                    stops.push_back(s.second);
                return stops;
            }
            if (brush.style() != Qt::NoBrush && brush.color().alpha() == 255)
                return {brush.color()};
        }
        return {QApplication::palette().color(QPalette::Window)};
    }

    std::vector<QColor> under(QWidget* w, const Entry& e) {
        if (!e.picture.empty())
            return e.picture;
        if (e.text) {
            // The text's own choice comes to its shadows in turn.
            const QColor text = shown(e.text);
            return {text.isValid() ? text : e.text->palette().color(e.text->foregroundRole())};
        }
        return lookUnder(w);
    }

    void choose(QWidget* w) {
        auto it = m_entries.find(w);
        if (it == m_entries.end())
            return;
        const Entry e = *it;
        const QColor design = e.lookTitle ? lookTitleColour() : e.design;
        const QColor colour = design.isValid() ? readableColour(design, under(w, e)) : QColor();
        m_entries[w].shown = colour;
        QString sheet = e.rules;
        if (e.lookTitle) {
            // Only a title that gives way: the look's own stays the look's, whatever it changes to.
            if (colour != design) {
                const QString frame = w->objectName().isEmpty()
                                          ? QStringLiteral("QGroupBox")
                                          : QStringLiteral("QGroupBox#") + w->objectName();
                sheet = frame + QStringLiteral("::title { color: %1; }").arg(colour.name());
            }
        } else if (colour.isValid()) {
            sheet = QStringLiteral("color: %1; ").arg(colour.name()) + sheet;
        }
        if (w->styleSheet() != sheet) {
            const bool was = m_choosing;
            m_choosing = true;
            w->setStyleSheet(sheet);
            m_choosing = was;
        }
        // The shadows of this text follow it.
        if (!e.text)
            for (auto s = m_entries.begin(); s != m_entries.end(); ++s)
                if (s->text == w)
                    choose(s.key());
    }

    QHash<QWidget*, Entry> m_entries;
    bool m_choosing = false;
};

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableColour(const QColor& design, const std::vector<QColor>& under, double ratio) {
    if (under.empty() || leastContrast(design, under) >= ratio)
        return design;
    // A colour that gives way aims a little higher: the blends where the strokes of a shadow meet
    // the background under them lie a little off both.
    const double aim = ratio * kGiveWayMargin;
    const QColor hsl = design.toHsl();
    const double hue = std::max(0.0, double(hsl.hslHueF()));
    const double saturation = hsl.hslHueF() < 0 ? 0.0 : hsl.hslSaturationF();
    const double lightness = hsl.lightnessF();
    // Outward from the design's lightness, a step at a time, in both directions at once.
    constexpr int kSteps = 1000;
    for (int i = 1; i <= kSteps; ++i)
        for (int sign : {-1, 1}) {
            const double l = lightness + sign * double(i) / kSteps;
            if (l < 0.0 || l > 1.0)
                continue;
            // Whole colour values, as the text is drawn.
            const QColor c(QColor::fromHslF(float(hue), float(saturation), float(l)).rgb());
            if (leastContrast(c, under) >= aim)
                return c;
        }
    const QColor black(Qt::black), white(Qt::white);
    return leastContrast(black, under) >= leastContrast(white, under) ? black : white;
}

std::vector<QColor> coloursOf(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[rgb.pixel(x, y) | 0xff000000u];
    std::vector<std::pair<int, QRgb>> byCount;
    for (const auto& [colour, n] : counts)
        byCount.emplace_back(n, colour);
    std::sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<QColor> colours;
    for (std::size_t i = 0; i < byCount.size() && i < 64; ++i)
        colours.emplace_back(QColor::fromRgb(byCount[i].second));
    return colours;
}

void setTextColour(QWidget* widget, const QColor& design, const QString& rules) {
    TextColours::instance().set(widget, {design, rules, {}, {}, {}});
}

void setTextColourOn(QWidget* widget, const QColor& design, const std::vector<QColor>& picture,
                     const QString& rules) {
    TextColours::instance().set(widget, {design, rules, picture, {}, {}});
}

void setShadowColour(QWidget* shadow, const QColor& design, QWidget* text, const QString& rules) {
    TextColours::instance().set(shadow, {design, rules, {}, text, {}});
}

void keepTitleReadable(QGroupBox* frame) {
    Entry entry;
    entry.lookTitle = true;
    TextColours::instance().set(frame, std::move(entry));
}

QColor shownTextColour(const QWidget* widget) {
    return TextColours::instance().shown(widget);
}

void refreshTextColours() {
    TextColours::instance().refresh();
}

} // namespace qzn::skin
