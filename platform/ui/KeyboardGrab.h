#pragma once
// Holding the real screen's keyboard for one widget, as screen lockers do: while held, every key
// typed on the screen goes to the widget, whatever window the window manager makes active. On an
// X server it is a keyboard grab on the widget's window; the server lets go of it when the window
// stops being viewable or the program's connection ends. Where there is no X server (offscreen)
// nothing is held. Tests install a recording grab.

#include <string>
#include <vector>

class QWidget;

namespace qzn::ui {

class KeyboardGrab {
public:
    enum class Result {
        Held,        // the widget holds the keyboard
        Refused,     // another client holds it, or the window is not viewable yet: try again later
        Unavailable, // no screen whose keyboard could be held
    };

    virtual ~KeyboardGrab() = default;
    // Takes the keyboard for the widget, or takes it again: a grab still held stays as it is.
    virtual Result grab(QWidget* target) = 0;
    // Lets go of the keyboard when the widget holds it.
    virtual void release(QWidget* target) = 0;
};

// The grab in use: the real one until a test installs another.
KeyboardGrab& keyboardGrab();

// Records each grab and release by the widget's name and holds the keyboard as told: a grab is
// refused while refusing is set, and the keyboard can be lost as the server would take it.
// Installs itself for its lifetime and puts the previous grab back.
class RecordingKeyboardGrab : public KeyboardGrab {
public:
    RecordingKeyboardGrab();
    ~RecordingKeyboardGrab() override;
    RecordingKeyboardGrab(const RecordingKeyboardGrab&) = delete;
    RecordingKeyboardGrab& operator=(const RecordingKeyboardGrab&) = delete;

    Result grab(QWidget* target) override;
    void release(QWidget* target) override;

    // "grab Text1" (held), "grab Text1 refused", "release Text1".
    const std::vector<std::string>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // The name of the widget that holds the keyboard; empty when none does.
    const std::string& holder() const { return m_holder; }
    void setRefusing(bool refusing) { m_refusing = refusing; }
    void lose() { m_holder.clear(); }

private:
    std::vector<std::string> m_calls;
    std::string m_holder;
    bool m_refusing = false;
    KeyboardGrab* m_previous;
};

} // namespace qzn::ui
