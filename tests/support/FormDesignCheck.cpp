#include "tests/support/FormDesignCheck.h"

#include "platform/desktop/Api.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WindowHints.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace qzn::testing {

namespace {

using desktop::Rect;

std::string str(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

// Frames and plain panels hold controls; every other widget is one control, whatever its parts.
bool isContainer(const QWidget* w) {
    const QByteArray cls = w->metaObject()->className();
    return qobject_cast<const QGroupBox*>(w) || cls == "QFrame" || cls == "QWidget";
}

void collect(QWidget* parent, const QWidget* form, std::vector<QWidget*>& out) {
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(form) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        out.push_back(w);
        if (isContainer(w))
            collect(w, form, out);
    }
}

QRect inForm(const QWidget* w, const QWidget* form) {
    return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
}

// Whether a is drawn over b (neither holds the other).
bool isAbove(const QWidget* a, const QWidget* b) {
    std::vector<const QWidget*> chainA;
    for (const QWidget* w = a; w; w = w->parentWidget())
        chainA.push_back(w);
    const QWidget* belowB = b;
    for (const QWidget* w = b->parentWidget(); w; belowB = w, w = w->parentWidget()) {
        auto it = std::find(chainA.begin(), chainA.end(), w);
        if (it == chainA.end())
            continue;
        const QWidget* belowA = it == chainA.begin() ? nullptr : *(it - 1);
        if (!belowA)
            return false;
        const QObjectList& order = w->children();
        return order.indexOf(const_cast<QWidget*>(belowA)) > order.indexOf(const_cast<QWidget*>(belowB));
    }
    return false;
}

bool related(const QWidget* a, const QWidget* b) {
    return a->isAncestorOf(b) || b->isAncestorOf(a);
}

// Where a label's caption stands, in its own coordinates: the ink of a one-line caption (the
// blank above and below the characters and after a full-width colon may be covered), the lines
// of a longer one; empty without text.
QRect captionRect(const QLabel* l) {
    if (l->text().isEmpty())
        return {};
    const QRect contents = l->contentsRect();
    const QFontMetrics fm = l->fontMetrics();
    const int flags = static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect lines = fm.boundingRect(contents, flags, l->text());
    if (l->wordWrap() || l->text().contains(QLatin1Char('\n')))
        return lines.intersected(contents);
    const QRect ink = fm.tightBoundingRect(l->text());
    return ink.translated(lines.left(), lines.top() + fm.ascent()).intersected(contents);
}

// The part of a control that another must not cover: a button where it takes clicks, a label
// where its caption stands, each less a pixel at every edge (neighbours designed 15 twips apart
// may touch); in form coordinates, empty for the others.
QRect sensitiveRect(const QWidget* w, const QWidget* form) {
    if (qobject_cast<const QAbstractButton*>(w))
        return inForm(w, form).adjusted(1, 1, -1, -1);
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QRect r = captionRect(l).adjusted(1, 1, -1, -1);
        return r.isEmpty() ? QRect() : r.translated(w->mapTo(form, QPoint(0, 0)));
    }
    return {};
}

int textWidth(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
    return widest;
}

// What of a control's text is cut off; empty when it shows whole from its start.
std::string cutText(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        QStyle::SubElement part = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton*>(b))
            part = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox*>(b))
            part = QStyle::SE_CheckBoxContents;
        const int room = b->style()->subElementRect(part, &option, b).width();
        const int need = textWidth(b->fontMetrics(), b->text());
        if (need > room)
            return "caption needs " + std::to_string(need) + " px, has " + std::to_string(room);
        return {};
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText)
            return {};
        const QRect contents = l->contentsRect();
        if (l->wordWrap()) {
            const QRect need = l->fontMetrics().boundingRect(
                contents, Qt::TextWordWrap | static_cast<int>(l->alignment()), l->text());
            if (need.height() > contents.height())
                return "caption needs " + std::to_string(need.height()) + " px of height, has " +
                       std::to_string(contents.height());
            return {};
        }
        const int need = textWidth(l->fontMetrics(), l->text());
        if (need > contents.width())
            return "caption needs " + std::to_string(need) + " px, has " + std::to_string(contents.width());
        return {};
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (!e->isModified() && e->cursorPosition() != 0)
            return "text shown from position " + std::to_string(e->cursorPosition());
        return {};
    }
    if (auto* e = qobject_cast<const QAbstractScrollArea*>(w)) {
        if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
            if (e->horizontalScrollBar()->value() != 0)
                return "text scrolled by " + std::to_string(e->horizontalScrollBar()->value()) + " px";
    }
    if (auto* list = qobject_cast<const QTreeView*>(w)) {
        // The first column holds the running numbers.
        const int need = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(0);
        if (list->model() && list->model()->rowCount() > 0 && list->columnWidth(0) > 0 &&
            need > list->columnWidth(0))
            return "first column needs " + std::to_string(need) + " px, has " +
                   std::to_string(list->columnWidth(0));
    }
    return {};
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool onRealScreen() {
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

} // namespace

std::string controlLabel(const QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName().toStdString();
    std::string text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text().toStdString();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text().toStdString();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title().toStdString();
    return std::string(w->metaObject()->className()) + " \"" + text + "\"";
}

std::vector<std::string> formDesignFaults(const ui::FormWindow& fw, const FormDesign& design) {
    std::vector<std::string> faults;
    QWidget* form = fw.widget();
    const std::string who = design.name + ": ";
    if (!form || !fw.isLoaded() || !form->isVisible()) {
        faults.push_back(who + "not open");
        return faults;
    }
    auto fault = [&](const std::string& text) { faults.push_back(who + text); };

    // The design size, on the widget and on the desktop.
    const ui::FrameMetrics f = fw.frame();
    Rect outer;
    desktop::getWindowRect(fw.hwnd(), outer);
    const QRect g = form->geometry();
    const Rect fromWidget{g.x() - f.left, g.y() - f.top, g.right() + 1 + f.right, g.bottom() + 1 + f.bottom};
    if (outer != fromWidget)
        fault("desktop window (" + std::to_string(outer.left) + "," + std::to_string(outer.top) + " " +
              std::to_string(outer.width()) + "x" + std::to_string(outer.height()) + ") is not the widget " +
              str(g) + " with its frame");
    const int wantW = ui::twipsToPixels(design.width) - (design.outerSize ? f.extraWidth() : 0);
    const int wantH = ui::twipsToPixels(design.height) - (design.outerSize ? f.extraHeight() : 0);
    if (std::abs(form->width() - wantW) > 1 || std::abs(form->height() - wantH) > 1)
        fault("client area " + std::to_string(form->width()) + "x" + std::to_string(form->height()) +
              ", design " + std::to_string(wantW) + "x" + std::to_string(wantH));

    // On the screen and in the taskbar or not.
    const int screenW = desktop::getSystemMetrics(desktop::SM_CXSCREEN);
    const int screenH = desktop::getSystemMetrics(desktop::SM_CYSCREEN);
    if (outer.left < 0 || outer.top < 0 || outer.right > screenW || outer.bottom > screenH)
        fault("window leaves the screen " + std::to_string(screenW) + "x" + std::to_string(screenH));
    const bool tool =
        (desktop::getWindowLong(fw.hwnd(), desktop::GWL_EXSTYLE) & desktop::WS_EX_TOOLWINDOW) != 0;
    if (tool == design.inTaskbar)
        fault(design.inTaskbar ? "left out of the taskbar" : "shown in the taskbar");
    if (onRealScreen()) {
        if (QWindow* window = form->windowHandle()) {
            if (window->geometry().size() != form->size())
                fault("real window " + str(window->geometry()) + " is not the widget " + str(g));
            if (!form->screen()->geometry().contains(window->frameGeometry()))
                fault("real window " + str(window->frameGeometry()) + " leaves the screen");
        }
        if (const auto skip = ui::skipTaskbarHint(form); skip && *skip == design.inTaskbar)
            fault(design.inTaskbar ? "real window left out of the taskbar"
                                   : "real window shown in the taskbar");
    }

    std::vector<QWidget*> controls;
    collect(form, form, controls);
    const Rect clientOrigin{outer.left + f.left, outer.top + f.top, 0, 0};
    for (QWidget* w : controls) {
        const std::string name = controlLabel(w);
        const QRect r = inForm(w, form);
        if (!listed(design.outside, name)) {
            if (!form->rect().contains(r))
                fault(name + " " + str(r) + " lies outside the form " + str(form->rect()));
            else if (w->parentWidget() != form && !w->parentWidget()->rect().contains(w->geometry()))
                fault(name + " " + str(w->geometry()) + " lies outside its container " +
                      controlLabel(w->parentWidget()));
        }
        // The desktop's window of a mirrored control lies over the widget.
        if (const desktop::Hwnd h = fw.controlHwnd(w->objectName().toStdString());
            h && fw.control(name) == w) {
            Rect d;
            desktop::getWindowRect(h, d);
            const QRect onDesktop(d.left - clientOrigin.left, d.top - clientOrigin.top, d.width(),
                                  d.height());
            if (onDesktop != r)
                fault(name + " desktop window " + str(onDesktop) + " is not the widget " + str(r));
            if (!desktop::isWindowVisible(h))
                fault(name + " is hidden on the desktop");
        }
        if (const std::string cut = cutText(w); !cut.empty())
            fault(name + ": " + cut);
        // A label the program writes to (every named one) shows its text as it stands.
        if (auto* l = qobject_cast<const QLabel*>(w);
            l && !l->objectName().isEmpty() && l->textFormat() != Qt::PlainText)
            fault(name + " takes its text for markup");
    }

    // Nothing covers a button or a caption unless the design says so.
    for (QWidget* lower : controls) {
        const QRect sensitive = sensitiveRect(lower, form);
        if (sensitive.isEmpty())
            continue;
        for (QWidget* upper : controls) {
            if (upper == lower || related(upper, lower) || !isAbove(upper, lower))
                continue;
            if (!inForm(upper, form).intersects(sensitive))
                continue;
            const std::pair<std::string, std::string> pair{controlLabel(upper), controlLabel(lower)};
            if (std::find(design.overlaps.begin(), design.overlaps.end(), pair) == design.overlaps.end())
                fault(pair.first + " " + str(inForm(upper, form)) + " covers " + pair.second + " " +
                      str(sensitive));
        }
    }
    return faults;
}

} // namespace qzn::testing
