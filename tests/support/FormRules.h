#pragma once
// What must hold for every window a seller sees, checked on the real widgets and, for forms, on
// their windows in the desktop model:
// - the window has its design size and lies on the screen;
// - every visible control lies inside its window, unless the design puts it outside;
// - no control covers a button, or the caption of another control;
// - every caption is Chinese, shows whole from its start, and a label shows its text as plain
//   text (a text from a file or a chat is never read as HTML).
// Each broken rule is one line of findings; a window that keeps every rule has none.

#include "platform/desktop/DesktopModel.h"
#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qzn::testing {

struct WindowDesign {
    QSize outerSize;  // the window's outer size in pixels, frame included; not checked when empty
    QSize clientSize; // the client area's size in pixels; not checked when empty
    // Controls the design puts outside the client area (their children go with them).
    std::set<std::string> outside;
    // A window designed to cover the whole screen (from its top-left corner, as large as every
    // screen or larger): it covers the screen, and its controls lie on the screen.
    bool coversScreen = false;
};

namespace rules {

inline std::string str(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

inline std::string nameOf(const QWidget* w) {
    return w->objectName().toStdString();
}

inline bool isNamed(const QWidget* w) {
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// The named controls of a window that show, outermost first; those of a leaf control (a button,
// a text box, a list) are its own parts and left out, as the desktop mirror leaves them out.
inline void collect(QWidget* parent, QWidget* window, std::vector<QWidget*>& out) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(window))
            continue;
        if (isNamed(w))
            out.push_back(w);
        const std::string cls = ui::controlClassOf(w);
        const bool leaf = isNamed(w) && cls != "ThunderRT6Frame" && cls != "ThunderRT6PictureBoxDC" &&
                          cls != "ThunderRT6UserControlDC";
        if (!leaf)
            collect(w, window, out);
    }
}

inline QRect inWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Whether a lies above b: at the first ancestor they share, the child on a's side comes later.
inline bool isAbove(const QWidget* a, const QWidget* b) {
    std::vector<const QWidget*> pathA;
    for (const QWidget* w = a; w; w = w->parentWidget())
        pathA.push_back(w);
    const QWidget* childB = b;
    for (const QWidget* w = b; w; childB = w, w = w->parentWidget()) {
        auto it = std::find(pathA.begin(), pathA.end(), w);
        if (it == pathA.end())
            continue;
        if (it == pathA.begin())
            return false;
        const QWidget* childA = *(it - 1);
        const QObjectList& kids = w->children();
        return kids.indexOf(const_cast<QWidget*>(childA)) > kids.indexOf(const_cast<QWidget*>(childB));
    }
    return false;
}

inline QString plainCaption(QString text) {
    // A mnemonic's "&" is not shown; "&&" shows one.
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

inline QString captionOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return plainCaption(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return plainCaption(g->title());
    return {};
}

inline bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// A word in Latin letters of three letters or more. Digits, signs, units and the short
// connecting words of a number's text ("25% of 2M") are not one.
inline bool hasLatinWord(const QString& text) {
    int run = 0;
    for (const QChar c : text) {
        run = c.unicode() < 0x250 && c.isLetter() ? run + 1 : 0;
        if (run >= 3)
            return true;
    }
    return false;
}

inline int advance(const QFontMetrics& fm, const QString& text) {
    int most = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        most = std::max(most, fm.horizontalAdvance(line));
    return most;
}

inline QRect pushButtonContents(const QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
}

inline QRect groupTitle(const QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = g->alignment();
    return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// Where a control's caption is drawn, in its own coordinates; empty without a caption.
inline QRect captionRect(const QWidget* w) {
    const QString text = captionOf(w).trimmed();
    if (text.isEmpty())
        return {};
    const QFontMetrics fm = w->fontMetrics();
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (!l->pixmap().isNull())
            return {};
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        return fm.boundingRect(l->contentsRect(), flags, l->text()).intersected(l->contentsRect());
    }
    if (qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(w);
        const auto element = qobject_cast<const QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                  : QStyle::SE_CheckBoxContents;
        const QRect contents = w->style()->subElementRect(element, &opt, w);
        return QRect(contents.left(), (w->height() - fm.height()) / 2, advance(fm, captionOf(w)),
                     fm.height());
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return groupTitle(g);
    if (qobject_cast<const QAbstractButton*>(w))
        return w->rect();
    return {};
}

// The part of a button that shows and takes a click: a push button whole, an option button or
// a check box its indicator and its caption.
inline QRect faceRect(const QAbstractButton* b) {
    const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
    if (!radio && !qobject_cast<const QCheckBox*>(b))
        return b->rect();
    QStyleOptionButton opt;
    opt.initFrom(b);
    const QRect indicator = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, b);
    return indicator.united(captionRect(b)).intersected(b->rect());
}

// The findings about one control's caption: Chinese, whole, from its start, plain.
inline void checkCaption(const QWidget* w, std::vector<std::string>& out) {
    const std::string name = nameOf(w);
    if (auto* l = qobject_cast<const QLabel*>(w); l && l->textFormat() != Qt::PlainText)
        out.push_back(name + ": a label that may read its text as HTML");
    const QString text = captionOf(w);
    if (text.trimmed().isEmpty())
        return;
    if (hasLatinWord(text) && !hasChinese(text))
        out.push_back(name + ": not Chinese: \"" + text.toStdString() + "\"");
    const QFontMetrics fm = w->fontMetrics();
    const int need = advance(fm, text);
    const std::string shown = "\"" + text.toStdString() + "\" needs " + std::to_string(need) + " px";
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QRect box = l->contentsRect();
        if (l->wordWrap()) {
            const QRect used = fm.boundingRect(QRect(box.x(), box.y(), box.width(), 100000),
                                               int(l->alignment()) | Qt::TextWordWrap, text);
            if (used.height() > box.height() || used.width() > box.width())
                out.push_back(name + ": " + shown + ", wrapped " + str(used) + " in " + str(box));
        } else if (need > box.width()) {
            out.push_back(name + ": " + shown + " in " + std::to_string(box.width()));
        }
        if (QFontInfo(l->font()).pixelSize() > box.height())
            out.push_back(name + ": a " + std::to_string(QFontInfo(l->font()).pixelSize()) +
                          " px font in a label " + std::to_string(box.height()) + " px high");
        return;
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        const QRect contents = pushButtonContents(b);
        if (need > contents.width())
            out.push_back(name + ": " + shown + " on a button with " + std::to_string(contents.width()) +
                          " px inside");
        return;
    }
    if (qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w)) {
        const QRect caption = captionRect(w);
        if (caption.right() > w->rect().right())
            out.push_back(name + ": " + shown + " from " + std::to_string(caption.left()) + " in " +
                          std::to_string(w->width()));
        return;
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        const QRect title = groupTitle(g);
        if (need > title.width() || !g->rect().contains(title))
            out.push_back(name + ": the title " + shown + " in " + str(title));
    }
}

} // namespace rules

// The rules on the widgets of a top-level window. screen: the screen's rectangle; outer: the
// window's outer rectangle on the screen (frame included).
inline std::vector<std::string> widgetFindings(QWidget* window, const QRect& outer, const QRect& screen,
                                               const WindowDesign& design) {
    using namespace rules;
    std::vector<std::string> out;
    if (!window->isVisible())
        out.push_back("the window does not show");
    if (!design.outerSize.isEmpty() && outer.size() != design.outerSize)
        out.push_back("outer size " + str(outer) + ", designed " + std::to_string(design.outerSize.width()) +
                      "x" + std::to_string(design.outerSize.height()));
    if (!design.clientSize.isEmpty() && window->size() != design.clientSize)
        out.push_back("client size " + str(window->rect()) + ", designed " +
                      std::to_string(design.clientSize.width()) + "x" +
                      std::to_string(design.clientSize.height()));
    if (design.coversScreen) {
        if (!outer.contains(screen) || outer.topLeft() != screen.topLeft())
            out.push_back("the window " + str(outer) + " does not cover the screen " + str(screen));
    } else if (!screen.contains(outer)) {
        out.push_back("the window " + str(outer) + " leaves the screen " + str(screen));
    }
    // Where the controls show: the window, and for a window over the screen, the screen.
    const QRect shows = design.coversScreen
                            ? window->rect().intersected(screen.translated(-window->geometry().topLeft()))
                            : window->rect();
    const bool captionShows = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (captionShows && !hasChinese(window->windowTitle()))
        out.push_back("the caption is not Chinese: \"" + window->windowTitle().toStdString() + "\"");

    std::vector<QWidget*> controls;
    collect(window, window, controls);
    auto outsideByDesign = [&](const QWidget* w) {
        for (const QWidget* p = w; p && p != window; p = p->parentWidget())
            if (design.outside.count(nameOf(p)))
                return true;
        return false;
    };
    for (QWidget* w : controls) {
        const QRect r = inWindow(w, window);
        if (!outsideByDesign(w) && !shows.contains(r))
            out.push_back(nameOf(w) + " " + str(r) + " lies outside its window " + str(shows));
        checkCaption(w, out);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QFontMetrics fm = e->fontMetrics();
            const int room = e->width() - 8; // the frame and the text margins
            if (!e->text().isEmpty() && e->echoMode() == QLineEdit::Normal &&
                fm.horizontalAdvance(e->text()) > room && e->cursorPosition() != 0)
                out.push_back(nameOf(w) + ": the text box shows the end of its text, not its start");
            if (e->text().isEmpty() && fm.horizontalAdvance(e->placeholderText()) > room)
                out.push_back(nameOf(w) + ": the hint \"" + e->placeholderText().toStdString() + "\" is cut");
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a) || outsideByDesign(a) || outsideByDesign(b))
                continue;
            const QRect ra = inWindow(a, window);
            const QRect rb = inWindow(b, window);
            if (!ra.intersects(rb))
                continue;
            QWidget* top = isAbove(a, b) ? a : b;
            QWidget* under = top == a ? b : a;
            const QRect rt = inWindow(top, window);
            if (auto* button = qobject_cast<QAbstractButton*>(under)) {
                const QRect face = faceRect(button).translated(inWindow(under, window).topLeft());
                if (face.intersects(rt))
                    out.push_back(nameOf(top) + " " + str(rt) + " covers the button " + nameOf(under) + " " +
                                  str(face));
                continue;
            }
            const QRect caption = captionRect(under).translated(inWindow(under, window).topLeft());
            if (caption.intersects(rt))
                out.push_back(nameOf(top) + " " + str(rt) + " covers the caption of " + nameOf(under) + " " +
                              str(caption));
        }
    return out;
}

// The rules on a form's window in the desktop model: its size and place, and each mirrored
// control's window inside the form, matching its widget, and not covering a command button.
inline std::vector<std::string> modelFindings(const desktop::DesktopModel& model, const ui::FormWindow& form,
                                              const WindowDesign& design) {
    using namespace rules;
    std::vector<std::string> out;
    const desktop::Hwnd h = form.hwnd();
    const auto rect = model.screenRect(h);
    const auto origin = model.clientOrigin(h);
    const auto client = model.clientRect(h);
    if (!rect || !origin || !client) {
        out.push_back("the form has no window on the desktop");
        return out;
    }
    const QRect outer(rect->left, rect->top, rect->width(), rect->height());
    const QRect inner(origin->x, origin->y, client->width(), client->height());
    const QRect screen(0, 0, model.screenWidth(), model.screenHeight());
    if (!model.isVisible(h))
        out.push_back("desktop: the window does not show");
    if (!design.outerSize.isEmpty() && outer.size() != design.outerSize)
        out.push_back("desktop: outer size " + str(outer) + ", designed " +
                      std::to_string(design.outerSize.width()) + "x" +
                      std::to_string(design.outerSize.height()));
    if (!design.clientSize.isEmpty() && inner.size() != design.clientSize)
        out.push_back("desktop: client size " + str(inner));
    if (design.coversScreen) {
        if (!outer.contains(screen) || outer.topLeft() != screen.topLeft())
            out.push_back("desktop: the window " + str(outer) + " does not cover the screen " + str(screen));
    } else if (!screen.contains(outer)) {
        out.push_back("desktop: the window " + str(outer) + " leaves the screen " + str(screen));
    }
    const QRect shows = design.coversScreen ? inner.intersected(screen) : inner;

    QWidget* window = form.widget();
    std::vector<QWidget*> controls;
    collect(window, window, controls);
    struct Mirrored {
        QWidget* widget;
        desktop::Hwnd hwnd;
        QRect rect; // on the screen
    };
    std::vector<Mirrored> shown;
    for (QWidget* w : controls) {
        const desktop::Hwnd c = form.controlHwnd(nameOf(w));
        if (c == 0) {
            out.push_back("desktop: " + nameOf(w) + " has no window");
            continue;
        }
        const auto r = model.screenRect(c);
        if (!r || !model.isVisible(c)) {
            out.push_back("desktop: " + nameOf(w) + " shows on the form but not on the desktop");
            continue;
        }
        const QRect sr(r->left, r->top, r->width(), r->height());
        shown.push_back({w, c, sr});
        const QRect expected = inWindow(w, window).translated(inner.topLeft());
        if (sr != expected)
            out.push_back("desktop: " + nameOf(w) + " at " + str(sr) + ", its widget at " + str(expected));
        bool outside = false;
        for (const QWidget* p = w; p && p != window; p = p->parentWidget())
            outside = outside || design.outside.count(nameOf(p));
        if (!outside && !shows.contains(sr))
            out.push_back("desktop: " + nameOf(w) + " " + str(sr) + " lies outside the client area " +
                          str(shows));
    }
    // The desktop keeps children in creation order; a later sibling lies above.
    const std::vector<desktop::Hwnd> order = model.descendants(h);
    auto rank = [&](desktop::Hwnd c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const Mirrored& a = shown[i];
            const Mirrored& b = shown[j];
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget) ||
                !a.rect.intersects(b.rect))
                continue;
            const Mirrored& under = rank(a.hwnd) < rank(b.hwnd) ? a : b;
            const Mirrored& top = &under == &a ? b : a;
            const desktop::WindowRecord* rec = model.window(under.hwnd);
            const std::string cls = rec ? rec->className : std::string();
            // Option buttons and check boxes may touch where they show nothing; the widgets'
            // check knows their faces.
            if (cls == "ThunderRT6CommandButton")
                out.push_back("desktop: " + nameOf(top.widget) + " covers the button " +
                              nameOf(under.widget));
        }
    return out;
}

// The looks every window is opened under: the built-in default skin and two skin files of the
// skin menu, one with another font and one with large rounded buttons and dark colours.
struct Look {
    const char* name;
    const char* style; // the value of key "style" in section "skin"
};
inline constexpr Look kLooks[] = {
    {"default", "default"},
    {"XinChunDaJie", "/XinChunDaJie.she"},
    {"she4", "/she/4.she"},
};

// Puts a look's skin file from the sources into a program folder and names it in its "qzn.ini".
inline bool installLook(const std::string& programFolder, const Look& look) {
    namespace fs = std::filesystem;
    const std::string style = look.style;
    if (style != "default") {
        const char* source = std::getenv("QZN_SOURCE_DIR");
        if (!source)
            return false;
        std::error_code ec;
        fs::create_directories(fs::path(programFolder + style).parent_path(), ec);
        fs::copy_file(std::string(source) + "/resources" + style, programFolder + style,
                      fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    std::ofstream ini(programFolder + "/qzn.ini", std::ios::app | std::ios::binary);
    ini << "[skin]\r\nstyle=" << style << "\r\n";
    return static_cast<bool>(ini);
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += "\n  " + l;
    return s;
}

} // namespace qzn::testing
