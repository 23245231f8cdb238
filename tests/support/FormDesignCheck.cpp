#include "tests/support/FormDesignCheck.h"

#include "platform/desktop/Api.h"
#include "platform/ui/Captions.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WindowHints.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextEdit>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace qzn::testing {

namespace {

using Faults = std::vector<std::string>;

std::string str(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

std::string str(const QSize& s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

QRect toQRect(const desktop::Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

bool isInternal(const QWidget* w) {
    return w->objectName().startsWith(QLatin1String("qt_"));
}

bool isNamed(const QWidget* w) {
    return !w->objectName().isEmpty() && !isInternal(w);
}

// The controls of a window that show, outermost first, walked as the forms mirror them: into
// frames, picture boxes and panels, never into a leaf control's own parts (a button, a text box,
// a list); Qt's own widgets are walked through but are no controls.
void collect(const QWidget* parent, const QWidget* window, std::vector<const QWidget*>& out) {
    for (const QObject* o : parent->children()) {
        auto* w = qobject_cast<const QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(window))
            continue;
        if (!isInternal(w))
            out.push_back(w);
        const std::string cls = ui::controlClassOf(w);
        if (cls == "ThunderRT6Frame" || cls == "ThunderRT6PictureBoxDC" || cls == "ThunderRT6UserControlDC")
            collect(w, window, out);
    }
}

QRect inWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Whether a is drawn over b: at the first ancestor they share, the child on a's side comes later.
bool isAbove(const QWidget* a, const QWidget* b) {
    std::vector<const QWidget*> pathA;
    for (const QWidget* w = a; w; w = w->parentWidget())
        pathA.push_back(w);
    const QWidget* childB = b;
    for (const QWidget* w = b->parentWidget(); w; childB = w, w = w->parentWidget()) {
        auto it = std::find(pathA.begin(), pathA.end(), w);
        if (it == pathA.end())
            continue;
        if (it == pathA.begin())
            return false;
        const QObjectList& order = w->children();
        return order.indexOf(const_cast<QWidget*>(*(it - 1))) > order.indexOf(const_cast<QWidget*>(childB));
    }
    return false;
}

bool related(const QWidget* a, const QWidget* b) {
    return a->isAncestorOf(b) || b->isAncestorOf(a);
}

// A button's or a frame's caption as it shows: a mnemonic's "&" is not shown, "&&" shows one.
QString shownCaption(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

QString captionOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->pixmap().isNull() ? l->text() : QString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return shownCaption(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return shownCaption(g->title());
    return {};
}

bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// A word in Latin letters of three letters or more. Digits, signs, units and the short
// connecting words of a number's text ("25% of 2M") are not one.
bool hasLatinWord(const QString& text) {
    int run = 0;
    for (const QChar c : text) {
        run = c.unicode() < 0x250 && c.isLetter() ? run + 1 : 0;
        if (run >= 3)
            return true;
    }
    return false;
}

bool isRichLabel(const QLabel* l) {
    return l->textFormat() == Qt::RichText ||
           (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

int textWidth(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QRect groupTitle(const QGroupBox* g) {
    QStyleOptionGroupBox option;
    option.initFrom(g);
    option.text = g->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = g->alignment();
    return g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
}

// Where a label's text shows, in its own coordinates: the ink of a one-line text (the blank
// above and below the characters may be covered), the lines of a longer one, the whole contents
// for a text in markup; empty without text.
QRect labelText(const QLabel* l) {
    if (captionOf(l).trimmed().isEmpty())
        return {};
    const QRect contents = l->contentsRect();
    if (isRichLabel(l))
        return contents;
    const QFontMetrics fm = l->fontMetrics();
    const int flags = static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect lines = fm.boundingRect(contents, flags, l->text());
    if (l->wordWrap() || l->text().contains(QLatin1Char('\n')))
        return lines.intersected(contents);
    const QRect ink = fm.tightBoundingRect(l->text());
    return ink.translated(lines.left(), lines.top() + fm.ascent()).intersected(contents);
}

// Whether a widget holds controls the form's design places: a frame, a picture box or a plain
// panel. A user control lays out its own parts.
bool isContainer(const QWidget* w) {
    const QByteArray cls = w->metaObject()->className();
    const std::string kind = ui::controlClassOf(w);
    return qobject_cast<const QGroupBox*>(w) || cls == "QFrame" || cls == "QWidget" ||
           kind == "ThunderRT6Frame" || kind == "ThunderRT6PictureBoxDC";
}

// Where an option button or a check box shows: its indicator and its caption.
QRect optionFace(const QAbstractButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
    const QRect indicator = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, b);
    const QRect contents = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b);
    const QFontMetrics fm = b->fontMetrics();
    const QRect caption(contents.left(), (b->height() - fm.height()) / 2,
                        textWidth(fm, shownCaption(b->text())), fm.height());
    return indicator.united(caption).intersected(b->rect());
}

// The part of a control that another must not cover, in its own coordinates: a command button
// whole; an option button or a check box where it shows, and where it takes clicks but for a
// pixel at every edge; a label's text but for a pixel at every edge; a frame's title. Empty for
// the others. (Neighbours designed 15 twips apart or over each other may touch by a pixel.)
QRect sensitiveRect(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (!qobject_cast<const QRadioButton*>(w) && !qobject_cast<const QCheckBox*>(w))
            return w->rect();
        return w->rect().adjusted(1, 1, -1, -1).united(optionFace(b));
    }
    if (auto* l = qobject_cast<const QLabel*>(w))
        return labelText(l).adjusted(1, 1, -1, -1);
    if (auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty())
        return groupTitle(g);
    return {};
}

// What is wrong with how a control shows its text; each fault without the control's name.
Faults textFaults(const QWidget* w) {
    Faults out;
    auto* label = qobject_cast<const QLabel*>(w);
    // A label the program writes to (every named one) shows its text as it stands.
    if (label && isNamed(w) && label->textFormat() != Qt::PlainText)
        out.push_back("takes its text for markup");
    const QString caption = captionOf(w);
    const QFontMetrics fm = w->fontMetrics();
    if (!caption.trimmed().isEmpty()) {
        const std::string quoted = "\"" + caption.toStdString() + "\"";
        if (hasLatinWord(caption) && !hasChinese(caption))
            out.push_back("not Chinese: " + quoted);
        const int need = textWidth(fm, caption);
        const std::string needs = quoted + " needs " + std::to_string(need) + " px";
        if (qobject_cast<const QAbstractButton*>(w)) {
            if (need > ui::captionRoom(w))
                out.push_back(needs + ", has " + std::to_string(ui::captionRoom(w)));
        } else if (auto* g = qobject_cast<const QGroupBox*>(w)) {
            const QRect title = groupTitle(g);
            if (need > title.width() || !g->rect().contains(title))
                out.push_back("the title " + needs + " in " + str(title));
        } else if (label && label->textFormat() != Qt::RichText) {
            const QRect box = label->contentsRect();
            if (label->wordWrap()) {
                const QRect used =
                    fm.boundingRect(QRect(box.x(), box.y(), box.width(), 100000),
                                    static_cast<int>(label->alignment()) | Qt::TextWordWrap, caption);
                if (used.height() > box.height() || used.width() > box.width())
                    out.push_back(quoted + " wraps to " + str(used.size()) + " in " + str(box.size()));
            } else if (need > ui::captionRoom(w)) {
                out.push_back(needs + ", has " + std::to_string(ui::captionRoom(w)));
            }
        }
        if (label) {
            const int font = QFontInfo(label->font()).pixelSize();
            if (font > label->contentsRect().height())
                out.push_back("a " + std::to_string(font) + " px font in a label " +
                              std::to_string(label->contentsRect().height()) + " px high");
        }
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        const int room = e->width() - 8; // the frame and the text margins
        const bool longer = e->echoMode() == QLineEdit::Normal && fm.horizontalAdvance(e->text()) > room;
        // A text the program gave shows from its start; so does a typed one longer than its box
        // once the box is left.
        if (e->cursorPosition() != 0 && (!e->isModified() || longer))
            out.push_back("text shown from position " + std::to_string(e->cursorPosition()));
        if (e->text().isEmpty() && fm.horizontalAdvance(e->placeholderText()) > room)
            out.push_back("the hint \"" + e->placeholderText().toStdString() + "\" is cut");
    }
    if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) {
        const int scrolled = static_cast<const QAbstractScrollArea*>(w)->horizontalScrollBar()->value();
        if (scrolled != 0)
            out.push_back("text scrolled by " + std::to_string(scrolled) + " px");
    }
    if (auto* list = qobject_cast<const QTreeView*>(w)) {
        // The first column holds the running numbers.
        const int need = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(0);
        if (list->model() && list->model()->rowCount() > 0 && list->columnWidth(0) > 0 &&
            need > list->columnWidth(0))
            out.push_back("first column needs " + std::to_string(need) + " px, has " +
                          std::to_string(list->columnWidth(0)));
    }
    return out;
}

bool onRealScreen() {
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

// Checks one window; a form adds what its desktop windows show.
class WindowCheck {
public:
    WindowCheck(const QWidget* window, const FormDesign& design)
        : m_window(window), m_design(design),
          m_who(design.name.empty() ? window->windowTitle().toStdString() : design.name) {
        collect(window, window, m_controls);
    }

    Faults faults() const { return m_faults; }
    void fault(const std::string& text) { m_faults.push_back(m_who + ": " + text); }

    // The window with its outer rectangle (the frame included) on the screen.
    void checkWindow(const QRect& outer) {
        const QRect screen(0, 0, desktop::getSystemMetrics(desktop::SM_CXSCREEN),
                           desktop::getSystemMetrics(desktop::SM_CYSCREEN));
        if (m_design.width > 0 && m_design.height > 0) {
            const QSize want(ui::twipsToPixels(m_design.width), ui::twipsToPixels(m_design.height));
            const QSize have = m_design.outerSize ? outer.size() : m_window->size();
            if (have != want)
                fault(std::string(m_design.outerSize ? "outer size " : "client area ") + str(have) +
                      ", design " + str(want));
        }
        if (m_design.coversScreen) {
            if (!outer.contains(screen) || outer.topLeft() != screen.topLeft())
                fault("the window " + str(outer) + " does not cover the screen " + str(screen));
        } else if (!screen.contains(outer)) {
            fault("the window " + str(outer) + " leaves the screen " + str(screen));
        }
        if (!m_window->windowFlags().testFlag(Qt::FramelessWindowHint) &&
            !hasChinese(m_window->windowTitle()))
            fault("the caption is not Chinese: \"" + m_window->windowTitle().toStdString() + "\"");
        // Where the controls show: the client area, of a window over the screen the screen's part.
        m_shows = m_window->rect();
        if (m_design.coversScreen)
            m_shows &= screen.translated(-m_window->geometry().topLeft());
        if (onRealScreen())
            checkRealWindow();
    }

    void checkControls() {
        for (const QWidget* w : m_controls) {
            const std::string name = controlLabel(w);
            const QRect r = inWindow(w, m_window);
            const QWidget* parent = w->parentWidget();
            if (!outsideByDesign(w) && !m_shows.contains(r))
                fault(name + " " + str(r) + " lies outside the window " + str(m_shows));
            else if (!listed(m_design.outside, name) && parent != m_window && isContainer(parent) &&
                     !parent->rect().contains(w->geometry()))
                fault(name + " " + str(w->geometry()) + " lies outside its container " +
                      controlLabel(parent));
            for (const std::string& text : textFaults(w))
                fault(name + ": " + text);
        }
        // Nothing covers a button or a caption unless the design says so.
        for (const QWidget* lower : m_controls) {
            const QRect sensitive = sensitiveRect(lower).translated(lower->mapTo(m_window, QPoint(0, 0)));
            if (sensitive.isEmpty())
                continue;
            for (const QWidget* upper : m_controls) {
                if (upper == lower || related(upper, lower) || !isAbove(upper, lower))
                    continue;
                const QRect r = inWindow(upper, m_window);
                if (r.intersects(sensitive) && !designedOver(upper, lower))
                    fault(controlLabel(upper) + " " + str(r) + " covers " + controlLabel(lower) + " " +
                          str(sensitive));
            }
        }
    }

    // The form's window and its controls' windows on the desktop, over the widgets.
    void checkDesktop(const ui::FormWindow& form) {
        const desktop::Hwnd hwnd = form.hwnd();
        desktop::Rect outer;
        desktop::getWindowRect(hwnd, outer);
        if (!desktop::isWindowVisible(hwnd))
            fault("hidden on the desktop");
        const ui::FrameMetrics f = form.frame();
        const QRect g = m_window->geometry();
        const QRect withFrame = g.adjusted(-f.left, -f.top, f.right, f.bottom);
        if (toQRect(outer) != withFrame)
            fault("desktop window " + str(toQRect(outer)) + " is not the widget " + str(g) +
                  " with its frame");
        desktop::Rect client;
        desktop::getClientRect(hwnd, client);
        if (QSize(client.width(), client.height()) != g.size())
            fault("desktop client area " + str(QSize(client.width(), client.height())) + ", widget " +
                  str(g.size()));
        const bool tool =
            (desktop::getWindowLong(hwnd, desktop::GWL_EXSTYLE) & desktop::WS_EX_TOOLWINDOW) != 0;
        if (tool == m_design.inTaskbar)
            fault(m_design.inTaskbar ? "left out of the taskbar" : "shown in the taskbar");
        checkWindow(toQRect(outer));

        // Each named control has its window, where its widget is.
        struct Mirrored {
            const QWidget* widget;
            desktop::Hwnd hwnd;
            QRect rect; // in the client area
        };
        std::vector<Mirrored> mirrored;
        const QPoint clientOrigin(outer.left + f.left, outer.top + f.top);
        for (const QWidget* w : m_controls) {
            if (!isNamed(w))
                continue;
            const std::string name = w->objectName().toStdString();
            const desktop::Hwnd h = form.controlHwnd(name);
            if (!h) {
                fault(name + " has no window on the desktop");
                continue;
            }
            if (form.control(name) != w) {
                fault(name + " names another control's window on the desktop too");
                continue;
            }
            desktop::Rect d;
            desktop::getWindowRect(h, d);
            const QRect onDesktop = toQRect(d).translated(-clientOrigin);
            if (onDesktop != inWindow(w, m_window))
                fault(name + " desktop window " + str(onDesktop) + " is not the widget " +
                      str(inWindow(w, m_window)));
            if (!desktop::isWindowVisible(h))
                fault(name + " is hidden on the desktop");
            else
                mirrored.push_back({w, h, onDesktop});
        }
        // The desktop keeps children in creation order; a later sibling lies above. A program
        // that clicks a button by its place reaches it only where nothing lies above it.
        std::vector<desktop::Hwnd> order;
        desktop::enumChildWindows(hwnd, [&order](desktop::Hwnd h) {
            order.push_back(h);
            return true;
        });
        auto rank = [&order](desktop::Hwnd h) {
            return std::find(order.begin(), order.end(), h) - order.begin();
        };
        for (const Mirrored& lower : mirrored) {
            if (desktop::getClassName(lower.hwnd) != "ThunderRT6CommandButton")
                continue;
            for (const Mirrored& upper : mirrored)
                if (&upper != &lower && !related(upper.widget, lower.widget) &&
                    rank(upper.hwnd) > rank(lower.hwnd) && upper.rect.intersects(lower.rect) &&
                    !designedOver(upper.widget, lower.widget))
                    fault("on the desktop " + controlLabel(upper.widget) + " " + str(upper.rect) +
                          " covers " + controlLabel(lower.widget) + " " + str(lower.rect));
        }
    }

private:
    static bool listed(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    bool outsideByDesign(const QWidget* w) const {
        for (const QWidget* p = w; p && p != m_window; p = p->parentWidget())
            if (listed(m_design.outside, controlLabel(p)))
                return true;
        return false;
    }
    // The upper control, or the control it is a part of, placed over the lower one by design.
    bool designedOver(const QWidget* upper, const QWidget* lower) const {
        for (const QWidget* p = upper; p && p != m_window; p = p->parentWidget()) {
            const std::pair<std::string, std::string> pair{controlLabel(p), controlLabel(lower)};
            if (std::find(m_design.overlaps.begin(), m_design.overlaps.end(), pair) !=
                m_design.overlaps.end())
                return true;
        }
        return false;
    }

    void checkRealWindow() {
        if (QWindow* window = m_window->windowHandle()) {
            if (window->geometry().size() != m_window->size())
                fault("real window " + str(window->geometry()) + " is not the widget " +
                      str(m_window->geometry()));
            const QRect screen = m_window->screen()->geometry();
            if (m_design.coversScreen ? !window->geometry().contains(screen)
                                      : !screen.contains(window->frameGeometry()))
                fault("real window " + str(window->frameGeometry()) + " on the screen " + str(screen));
        }
        if (const auto skip = ui::skipTaskbarHint(m_window); skip && *skip == m_design.inTaskbar)
            fault(m_design.inTaskbar ? "real window left out of the taskbar"
                                     : "real window shown in the taskbar");
    }

    const QWidget* m_window;
    const FormDesign& m_design;
    std::string m_who;
    std::vector<const QWidget*> m_controls;
    QRect m_shows;
    Faults m_faults;
};

} // namespace

std::string controlLabel(const QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName().toStdString();
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

std::vector<std::string> formDesignFaults(const ui::FormWindow& form, const FormDesign& design) {
    QWidget* widget = form.widget();
    if (!widget || !form.isLoaded() || !widget->isVisible())
        return {design.name + ": not open"};
    WindowCheck check(widget, design);
    check.checkDesktop(form);
    check.checkControls();
    return check.faults();
}

std::vector<std::string> windowDesignFaults(const QWidget* window, const FormDesign& design) {
    if (!window->isVisible())
        return {design.name + ": not open"};
    WindowCheck check(window, design);
    check.checkWindow(window->frameGeometry());
    check.checkControls();
    return check.faults();
}

std::string joined(const std::vector<std::string>& faults) {
    std::string s;
    for (const std::string& f : faults)
        s += "\n  " + f;
    return s;
}

} // namespace qzn::testing
