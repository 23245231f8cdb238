#include "platform/ui/Form.h"

#include "platform/desktop/Api.h"
#include "platform/desktop/Automation.h"
#include "platform/desktop/DesktopModel.h"
#include "platform/ui/Captions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowHints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace qzn::ui {

using namespace desktop;

namespace {

std::vector<FormWindow*>& loadOrder() {
    static std::vector<FormWindow*> forms;
    return forms;
}

std::map<const QWidget*, FormWindow*>& byWidget() {
    static std::map<const QWidget*, FormWindow*> forms;
    return forms;
}

bool isToolBorder(const FormSpec& spec) {
    return spec.borderStyle == BorderStyle::FixedToolWindow ||
           spec.borderStyle == BorderStyle::SizableToolWindow;
}

std::uint32_t formStyle(const FormSpec& spec) {
    std::uint32_t style = 0;
    if (spec.borderStyle == BorderStyle::None)
        style = WS_POPUP;
    else
        style = WS_CAPTION | WS_SYSMENU;
    if (spec.borderStyle == BorderStyle::Sizable || spec.borderStyle == BorderStyle::SizableToolWindow)
        style |= WS_THICKFRAME;
    if (spec.minButton && spec.borderStyle != BorderStyle::None)
        style |= WS_MINIMIZEBOX;
    if (spec.maxButton && spec.borderStyle != BorderStyle::None)
        style |= WS_MAXIMIZEBOX;
    return style;
}

std::uint32_t formExStyle(const FormSpec& spec, const QWidget* widget) {
    std::uint32_t ex = 0;
    if (isToolBorder(spec) || !spec.showInTaskbar)
        ex |= WS_EX_TOOLWINDOW;
    if (widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        ex |= WS_EX_TOPMOST;
    return ex;
}

// The window's buttons and frame on the real screen, as the desktop window's style gives them.
Qt::WindowFlags windowFlagsOf(const FormSpec& spec) {
    Qt::WindowFlags flags = isToolBorder(spec) ? Qt::Tool : Qt::Window;
    if (spec.borderStyle == BorderStyle::None)
        return flags | Qt::FramelessWindowHint;
    flags |=
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (spec.minButton && !isToolBorder(spec))
        flags |= Qt::WindowMinimizeButtonHint;
    if (spec.maxButton && !isToolBorder(spec))
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

bool showsWithoutActivating(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_ShowWithoutActivating) ||
           widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

} // namespace

FormWindow::FormWindow(QWidget* widget, FormSpec spec)
    : m_widget(widget), m_spec(std::move(spec)), m_alive(std::make_shared<FormWindow*>(this)) {
    if (!widget)
        return;
    if (m_spec.name.empty())
        m_spec.name = widget->objectName().toStdString();
    else if (widget->objectName().isEmpty())
        widget->setObjectName(QString::fromStdString(m_spec.name));
    if (!m_spec.caption.empty())
        widget->setWindowTitle(QString::fromStdString(m_spec.caption));
    // A window whose form chose no flags of its own gets those of its design.
    if (widget->isWindow() && widget->windowFlags() == Qt::Window)
        widget->setWindowFlags(windowFlagsOf(m_spec));
    byWidget()[widget] = this;
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this] {
        destroyWindow();
        m_widget = nullptr;
    });
    if (qApp) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now || !m_hwnd)
                return;
            const Control* c = findControl(now);
            if (c && getActiveWindow() == m_hwnd && getFocus() != c->hwnd)
                setFocus(c->hwnd);
        });
    }
    load();
}

FormWindow::~FormWindow() {
    *m_alive = nullptr;
    destroyWindow();
    for (auto it = byWidget().begin(); it != byWidget().end();) {
        if (it->second == this)
            it = byWidget().erase(it);
        else
            ++it;
    }
}

bool FormWindow::load() {
    if (m_hwnd)
        return true;
    if (!m_widget)
        return false;
    WindowSpec ws;
    ws.className = m_spec.className;
    ws.title = m_widget->windowTitle().toStdString();
    const FrameMetrics f = frame();
    const QRect g = m_widget->geometry();
    ws.rect = {g.x() - f.left, g.y() - f.top, g.x() + g.width() + f.right, g.y() + g.height() + f.bottom};
    ws.style = formStyle(m_spec);
    ws.exStyle = formExStyle(m_spec, m_widget);
    std::weak_ptr<FormWindow*> alive = m_alive;
    ws.wndProc = makeWndProc([alive](Hwnd h, Msg msg, WParam w, LParam l) -> LResult {
        auto self = alive.lock();
        if (self && *self)
            return (*self)->formProc(h, msg, w, l);
        return defWindowProc(h, msg, w, l);
    });
    m_proc = ws.wndProc;
    m_hwnd = createWindow(ws);
    if (!m_hwnd)
        return false;
    m_seen = readDesktop();
    loadOrder().push_back(this);
    mirrorControls();
    sync();
    return true;
}

bool FormWindow::unload() {
    if (!m_widget)
        return true;
    // A close under way (its form may be waiting inside its close handling) decides by itself:
    // Qt would answer "closed" to a second one without asking the form.
    if (m_closing)
        return false;
    if (!m_widget->close())
        return false;
    destroyWindow();
    return true;
}

void FormWindow::forgetWindow() {
    if (!m_hwnd)
        return;
    auto& forms = loadOrder();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    m_controls.clear();
    m_hwnd = 0;
}

void FormWindow::destroyWindow() {
    const Hwnd h = m_hwnd;
    forgetWindow();
    if (h)
        desktop::destroyWindow(h);
}

namespace {

// The form's menu items that run something, in menu order, numbered from 1 as WM_COMMAND's id,
// with their caption path ("设置/参数设置").
struct MenuItem {
    int id = 0;
    QAction* action = nullptr;
    std::string path;
};
std::vector<MenuItem> menuItemsOf(QWidget* form) {
    std::vector<MenuItem> items;
    QMenuBar* bar = form->findChild<QMenuBar*>();
    if (!bar)
        return items;
    std::function<void(const QList<QAction*>&, const std::string&)> walk = [&](const QList<QAction*>& actions,
                                                                               const std::string& prefix) {
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            const std::string path = prefix + a->text().remove('&').toStdString();
            if (a->menu())
                walk(a->menu()->actions(), path + "/");
            else
                items.push_back({static_cast<int>(items.size()) + 1, a, path});
        }
    };
    walk(bar->actions(), {});
    return items;
}

// The registered number of MENU_ITEMS_MESSAGE on the current desktop, asked once per desktop:
// with the service every registration is a request.
Msg menuItemsMessage() {
    static const Desktop* desktop = nullptr;
    static Msg number = 0;
    if (desktop != &current()) {
        desktop = &current();
        number = registerWindowMessage(MENU_ITEMS_MESSAGE);
    }
    return number;
}

} // namespace

LResult FormWindow::formProc(Hwnd h, Msg msg, WParam w, LParam l) {
    if (h != m_hwnd || !m_widget)
        return defWindowProc(h, msg, w, l);
    switch (msg) {
    case WM_CLOSE:
        unload();
        return 0;
    case WM_SYSCOMMAND:
        switch (w & 0xFFF0) {
        case SC_CLOSE:
            unload();
            return 0;
        case SC_MINIMIZE:
            m_widget->showMinimized();
            return 0;
        case SC_MAXIMIZE:
            m_widget->showMaximized();
            return 0;
        case SC_RESTORE:
            m_widget->showNormal();
            return 0;
        default:
            return defWindowProc(h, msg, w, l);
        }
    case WM_SETTEXT: {
        const LResult r = defWindowProc(h, msg, w, l);
        sync();
        return r;
    }
    case WM_WINDOWPOSCHANGED: {
        // Sent once the desktop has changed the window's visibility, state, place or z-order
        // (another program's ShowWindow or SetWindowPos); the widget follows.
        const LResult r = defWindowProc(h, msg, w, l);
        sync();
        return r;
    }
    case WM_DESTROY: {
        forgetWindow();
        if (m_widget->isVisible())
            m_widget->hide();
        return defWindowProc(h, msg, w, l);
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR: {
        QWidget* target = m_widget->focusWidget() ? m_widget->focusWidget() : m_widget.data();
        return inputTo(target, h, msg, w, l);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        const QPoint p(static_cast<std::int16_t>(l & 0xFFFF), static_cast<std::int16_t>((l >> 16) & 0xFFFF));
        QWidget* target = m_widget->childAt(p);
        return inputTo(target ? target : m_widget.data(), h, msg, w, l);
    }
    case WM_COMMAND: {
        // A menu item chosen (lParam 0; a control's notice carries its window): it runs after
        // the sender has its answer, so that a dialog it opens does not hold the sender.
        if (l != 0 || (w >> 16) != 0)
            return defWindowProc(h, msg, w, l);
        for (const MenuItem& item : menuItemsOf(m_widget)) {
            if (item.id != static_cast<int>(w & 0xFFFF) || !item.action->isEnabled())
                continue;
            QPointer<QAction> action(item.action);
            QTimer::singleShot(0, action, [action] {
                if (action)
                    action->trigger();
            });
            return 0;
        }
        return defWindowProc(h, msg, w, l);
    }
    default:
        if (msg >= 0xC000 && msg == menuItemsMessage()) {
            std::string lines;
            for (const MenuItem& item : menuItemsOf(m_widget))
                lines += std::to_string(item.id) + "\t" + item.action->objectName().toStdString() + "\t" +
                         item.path + "\t" + (item.action->isEnabled() ? "1" : "0") + "\n";
            return lresultFromDocument(lines);
        }
        return defWindowProc(h, msg, w, l);
    }
}

FrameMetrics FormWindow::frame() const {
    // The frame the desktop gives the form's window style, so that the widget (the client area)
    // and the controls' windows line up.
    const FrameInsets f = frameOfStyle(
        formStyle(m_spec), (isToolBorder(m_spec) || !m_spec.showInTaskbar) ? WS_EX_TOOLWINDOW : 0);
    return {f.left, f.top, f.right, f.bottom};
}

FormWindow::Seen FormWindow::readDesktop() const {
    // In one look: another program (the lock minimising every window) may change the window
    // between two looks, and a rectangle read after a minimise with a state read before it
    // would put the widget at the iconic place.
    Seen seen;
    const std::optional<WindowState> state = current().windowState(m_hwnd);
    if (!state)
        return seen;
    seen.iconic = state->iconic;
    seen.zoomed = state->zoomed;
    seen.visible = state->visible;
    seen.topmost = state->topmost;
    seen.title = state->title;
    seen.rect = seen.iconic ? m_seen.rect : state->rect;
    return seen;
}

void FormWindow::sync() {
    // Applying one side's change can make the form react (a form that hides itself when
    // minimised); a second round carries that reaction across.
    for (int round = 0; round < 3 && syncOnce(); ++round) {
    }
}

bool FormWindow::syncOnce() {
    if (!m_hwnd || !m_widget || m_syncing)
        return false;
    if (!isWindow(m_hwnd)) {
        forgetWindow();
        m_widget->hide();
        return false;
    }
    ++m_syncing;
    bool changed = false;
    const Seen now = readDesktop();
    const FrameMetrics f = frame();

    // Place and size.
    if (!now.iconic && !m_widget->isMinimized()) {
        const QRect g = m_widget->geometry();
        const Rect widgetRect{g.x() - f.left, g.y() - f.top, g.x() + g.width() + f.right,
                              g.y() + g.height() + f.bottom};
        if (now.rect != m_seen.rect) {
            const QRect client(now.rect.left + f.left, now.rect.top + f.top,
                               std::max(0, now.rect.width() - f.extraWidth()),
                               std::max(0, now.rect.height() - f.extraHeight()));
            if (g != client) {
                m_widget->setGeometry(client);
                changed = true;
            }
        } else if (widgetRect != now.rect) {
            setWindowPos(m_hwnd, HWND_TOP, widgetRect.left, widgetRect.top, widgetRect.width(),
                         widgetRect.height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // Top-most.
    const bool qtTopmost = m_widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (now.topmost != m_seen.topmost || now.topmost != qtTopmost) {
        if (now.topmost != m_seen.topmost || !m_widget->isVisible()) {
            if (qtTopmost != now.topmost) {
                // Not through setWindowFlag: that re-creates the window and hides the widget, and
                // inside the widget's own show it leaves the widget marked hidden yet visible, so
                // that a later hide() does nothing.
                Qt::WindowFlags flags = m_widget->windowFlags();
                flags.setFlag(Qt::WindowStaysOnTopHint, now.topmost);
                m_widget->overrideWindowFlags(flags);
                if (QWindow* window = m_widget->windowHandle())
                    window->setFlags(flags);
            }
        } else {
            setWindowPos(m_hwnd, qtTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }

    // Minimised and maximised.
    const Qt::WindowStates sizeStates = Qt::WindowMinimized | Qt::WindowMaximized;
    const Qt::WindowStates have = m_widget->windowState();
    if (now.iconic != m_seen.iconic || now.zoomed != m_seen.zoomed) {
        const Qt::WindowStates want =
            now.iconic ? Qt::WindowMinimized : (now.zoomed ? Qt::WindowMaximized : Qt::WindowNoState);
        if ((have & sizeStates) != want) {
            if (!m_widget->isVisible() && !(want & Qt::WindowMinimized))
                setStartNormalHint(m_widget);
            m_widget->setWindowState((have & ~sizeStates) | want);
            changed = true;
        }
    } else if (m_widget->isVisible() && now.visible) {
        if (m_widget->isMinimized() && !now.iconic)
            showWindow(m_hwnd, SW_MINIMIZE);
        else if (m_widget->isMaximized() && !now.zoomed)
            showWindow(m_hwnd, SW_MAXIMIZE);
        else if (!(have & sizeStates) && (now.iconic || now.zoomed))
            showWindow(m_hwnd, showsWithoutActivating(m_widget) ? SW_SHOWNOACTIVATE : SW_RESTORE);
    }

    // Visibility.
    if (now.visible != m_seen.visible) {
        if (now.visible != m_widget->isVisible()) {
            m_widget->setVisible(now.visible);
            changed = true;
        }
    } else if (m_widget->isVisible() != now.visible) {
        if (!m_widget->isVisible())
            showWindow(m_hwnd, SW_HIDE);
        else if (m_widget->isMinimized())
            showWindow(m_hwnd, SW_SHOWMINNOACTIVE);
        else
            showWindow(m_hwnd, showsWithoutActivating(m_widget) ? SW_SHOWNA : SW_SHOW);
    }

    // Caption.
    const std::string title = m_widget->windowTitle().toStdString();
    if (now.title != m_seen.title) {
        if (title != now.title) {
            m_widget->setWindowTitle(QString::fromStdString(now.title));
            changed = true;
        }
    } else if (title != now.title) {
        setWindowText(m_hwnd, title);
    }

    if (m_hwnd)
        m_seen = readDesktop();
    --m_syncing;
    return changed;
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget) {
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            if (const Control* c = findControl(w)) {
                switch (event->type()) {
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::EnabledChange:
                    pushControl(*c);
                    break;
                default:
                    break;
                }
            }
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
        // Before the window is mapped: the window manager reads the state at the map.
        if (!m_spec.showInTaskbar || isToolBorder(m_spec))
            setSkipTaskbarHint(m_widget, true);
        if (!m_hwnd)
            load();
        mirrorControls();
        fitCaptions(m_widget);
        sync();
        break;
    case QEvent::ShowToParent:
        // The window is mapped by now, however Qt came to map it: the window manager keeps it above
        // ordinary windows exactly while the form is top-most on the desktop, whatever became of the
        // state written before the map.
        setStaysAboveHint(m_widget, isTopmost());
        break;
    case QEvent::StyleChange:
        // A skin attached while the form is open: its captions are fitted to the new font once
        // every control has taken it.
        if (m_widget->isVisible()) {
            QPointer<QWidget> widget = m_widget;
            QTimer::singleShot(0, this, [widget] { fitCaptions(widget); });
        }
        break;
    case QEvent::WindowStateChange:
        if (event->spontaneous() && !m_widget->isVisible()) {
            // A hidden window has no state on the screen: the window manager's word as it takes the
            // window off (a minimised one then reads as normal) is no change of the form's. Taken,
            // it would leave Qt's window minimised underneath, to come back minimised at its next show.
            const Qt::WindowStates sizeStates =
                Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
            const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            m_widget->setWindowState((m_widget->windowState() & ~sizeStates) | (before & sizeStates));
            return true;
        }
        // Restored by the program (or after its desktop window): restored on the screen too, even
        // when the window manager has a minimise of before still to carry out.
        if (!event->spontaneous() && m_widget->isVisible() && !m_widget->isMinimized() &&
            (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
            requestNotMinimised(m_widget);
        sync();
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowTitleChange:
        sync();
        break;
    case QEvent::ChildAdded:
        if (!m_mirrorPending) {
            m_mirrorPending = true;
            QPointer<FormWindow> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) {
                    self->m_mirrorPending = false;
                    self->mirrorControls();
                }
            });
        }
        break;
    case QEvent::Close:
        if (!m_closing) {
            // Let the form decide first, then unload its window when the close stands.
            m_closing = true;
            static_cast<QObject*>(m_widget.data())->event(event);
            m_closing = false;
            if (event->isAccepted())
                destroyWindow();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

Rect FormWindow::outerRect() const {
    const std::optional<WindowState> desk = m_hwnd ? current().windowState(m_hwnd) : std::nullopt;
    if (!m_widget)
        return desk ? desk->rect : Rect{};
    const FrameMetrics f = frame();
    const QRect g = m_widget->geometry();
    const Rect own{g.x() - f.left, g.y() - f.top, g.x() + g.width() + f.right, g.y() + g.height() + f.bottom};
    // While minimised the widget keeps the place it is restored to; the desktop's rectangle is the
    // iconic one, and a form that moves or sizes itself from it (as the main window does at every
    // change of its state) would put its real window off the screen, and the desktop's after it.
    if (!desk || desk->iconic || m_widget->isMinimized())
        return own;
    // A change of the desktop's since the last look wins (the widget follows at the next sync).
    // Otherwise the widget's place is the newer one: a hidden widget is sized and moved without
    // events, so a form that sets its design size before it is shown is not yet on the desktop,
    // and reading the desktop there would put the window's first size back.
    if (desk->rect != m_seen.rect)
        return desk->rect;
    return own;
}

void FormWindow::setOuterRect(const Rect& rect) {
    if (!m_widget)
        return;
    const FrameMetrics f = frame();
    m_widget->setGeometry(rect.left + f.left, rect.top + f.top, std::max(0, rect.width() - f.extraWidth()),
                          std::max(0, rect.height() - f.extraHeight()));
    sync();
}

void FormWindow::setOuterRectTwips(int left, int top, int width, int height) {
    const QRect r = twipsRect(left, top, width, height);
    setOuterRect({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
}

void FormWindow::setOuterSizeTwips(int width, int height) {
    const Rect r = outerRect();
    setOuterRect({r.left, r.top, r.left + ui::twipsToPixels(width), r.top + ui::twipsToPixels(height)});
}

void FormWindow::setClientSizeTwips(int width, int height) {
    if (!m_widget)
        return;
    m_widget->resize(ui::twipsToPixels(width), ui::twipsToPixels(height));
    sync();
}

void FormWindow::moveTwips(int left, int top) {
    const Rect r = outerRect();
    const int x = ui::twipsToPixels(left);
    const int y = ui::twipsToPixels(top);
    setOuterRect({x, y, x + r.width(), y + r.height()});
}

int FormWindow::leftTwips() const {
    return pixelsToTwips(outerRect().left);
}

int FormWindow::topTwips() const {
    return pixelsToTwips(outerRect().top);
}

int FormWindow::widthTwips() const {
    return pixelsToTwips(outerRect().width());
}

int FormWindow::heightTwips() const {
    return pixelsToTwips(outerRect().height());
}

void FormWindow::centerOnScreen() {
    const Rect r = outerRect();
    const int x = (getSystemMetrics(SM_CXSCREEN) - r.width()) / 2;
    const int y = (getSystemMetrics(SM_CYSCREEN) - r.height()) / 2;
    setOuterRect({x, y, x + r.width(), y + r.height()});
}

void FormWindow::setTopmost(bool topmost) {
    if (m_hwnd)
        setWindowPos(m_hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    sync();
}

bool FormWindow::isTopmost() const {
    return m_hwnd && current().isTopmost(m_hwnd);
}

FormWindow* FormWindow::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto it = byWidget().find(w);
        if (it != byWidget().end())
            return it->second;
    }
    return nullptr;
}

FormWindow* FormWindow::fromHwnd(Hwnd hwnd) {
    for (FormWindow* f : loadOrder())
        if (f->hwnd() == hwnd)
            return f;
    return nullptr;
}

Form::Form(FormSpec spec, QWidget* parent) : QWidget(parent, Qt::Window) {
    m_formWindow = std::make_unique<FormWindow>(this, std::move(spec));
}

Form::~Form() {
    m_formWindow.reset();
}

std::vector<FormWindow*> loadedForms() {
    return loadOrder();
}

FormWindow* findLoadedForm(const std::string& name) {
    for (FormWindow* f : loadOrder())
        if (f->name() == name)
            return f;
    return nullptr;
}

bool isOwnFormForeground() {
    // From the last loaded back to the second: the first-loaded form does not count.
    const Hwnd fg = getForegroundWindow();
    const auto& forms = loadOrder();
    for (std::size_t i = forms.size(); i > 1; --i)
        if (forms[i - 1]->hwnd() == fg)
            return true;
    return false;
}

} // namespace qzn::ui
