#pragma once
// What a form's window asks of the real screen's window manager beyond Qt's window flags. On a
// screen without an X server (offscreen) the hints do nothing.

#include <optional>

class QWidget;

namespace qzn::ui {

// Leaves the window out of the taskbar and the pager (a form not shown in the taskbar). Set
// before the window is mapped (from its show event); the window manager drops the state when
// the window is hidden, so each show sets it again.
void setSkipTaskbarHint(QWidget* window, bool skip);
// Whether the window carries the hint; nullopt where there is no X server to ask.
std::optional<bool> skipTaskbarHint(const QWidget* window);
// Puts the window in the window manager's layer above ordinary windows, or takes it out of it, by
// a request the window manager follows for a window it manages; sent once the window is mapped.
// The state Qt writes before a map does not do it: Qt maps a window hidden while minimised again
// as it leaves that state, before its show writes the state, and a window manager still letting go
// of a window just hidden erases the state written for the next map.
void setStaysAboveHint(QWidget* window, bool above);
// Asks the window manager to bring the window back from minimised, after every request the program
// made before. Qt restores a minimised window by mapping it: that does nothing while the window
// manager has yet to carry out a minimise asked a moment before (it then minimises the window after
// the restore), and a window manager may take it as an activation that goes to a modal box of the
// window instead, the window itself staying minimised.
void requestNotMinimised(QWidget* window);
// Has the window come up normal, not minimised, when it is mapped next. A window hidden while
// minimised keeps the hint that it starts minimised, and Qt maps it again before it puts the hint
// back when it is restored, so the window manager may still read the old one.
void setStartNormalHint(QWidget* window);

} // namespace qzn::ui
