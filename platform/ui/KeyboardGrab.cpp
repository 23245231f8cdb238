#include "platform/ui/KeyboardGrab.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace qzn::ui {

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The grab through Qt: the server's grab on the widget's window, and Qt's own, which hands each
// key the window gets to the widget whichever of the window's widgets has the focus.
class ScreenKeyboardGrab : public KeyboardGrab {
public:
    Result grab(QWidget* target) override {
        if (!onX11())
            return Result::Unavailable;
        QWidget* window = target ? target->window() : nullptr;
        QWindow* handle = window && window->isVisible() ? window->windowHandle() : nullptr;
        if (!handle || !handle->handle())
            return Result::Refused;
        if (QWidget::keyboardGrabber() != target)
            target->grabKeyboard();
        // Qt's grab does not tell the server's answer: asked again, which keeps a grab held as it
        // is and fails while another client holds one or the window is not viewable yet.
        return handle->setKeyboardGrabEnabled(true) ? Result::Held : Result::Refused;
    }

    void release(QWidget* target) override {
        if (!target || QWidget::keyboardGrabber() != target)
            return;
        target->releaseKeyboard();
        // At once: the program may go on for a while before its events are next sent.
        if (onX11())
            QGuiApplication::sync();
    }
};

KeyboardGrab*& installed() {
    static KeyboardGrab* grab = nullptr;
    return grab;
}

std::string nameOf(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : std::string("(none)");
}

} // namespace

KeyboardGrab& keyboardGrab() {
    static ScreenKeyboardGrab screen;
    KeyboardGrab* grab = installed();
    return grab ? *grab : screen;
}

RecordingKeyboardGrab::RecordingKeyboardGrab() : m_previous(installed()) {
    installed() = this;
}

RecordingKeyboardGrab::~RecordingKeyboardGrab() {
    installed() = m_previous;
}

KeyboardGrab::Result RecordingKeyboardGrab::grab(QWidget* target) {
    const std::string name = nameOf(target);
    if (m_refusing) {
        m_calls.push_back("grab " + name + " refused");
        return Result::Refused;
    }
    m_calls.push_back("grab " + name);
    m_holder = name;
    return Result::Held;
}

void RecordingKeyboardGrab::release(QWidget* target) {
    const std::string name = nameOf(target);
    m_calls.push_back("release " + name);
    if (m_holder == name)
        m_holder.clear();
}

} // namespace qzn::ui
