#pragma once
// The shell hook on a program's main window: registration as a shell-hook window and the
// subclassing that puts the program's own window procedure in front of the window's one.

#include "platform/desktop/Types.h"

namespace qzn::shared {

using desktop::Hwnd;
using desktop::LParam;
using desktop::LResult;
using desktop::Msg;
using desktop::WndProc;
using desktop::WParam;

// The number of the registered message "SHELLHOOK"; 0 until installShellHook.
extern Msg shellHookMessage;
// The procedure that installShellHook replaced; the program's procedure hands every message on
// to it (callSavedWndProc) and restoreWndProc puts it back.
extern WndProc savedWndProc;

// Registers "SHELLHOOK", makes hwnd a shell-hook window and puts programProc in as its window
// procedure. Installing again on the same window swaps the program's procedure and keeps
// savedWndProc, so the chain never leads back into the program's procedure; installing on
// another window first restores the previous one.
void installShellHook(Hwnd hwnd, WndProc programProc);
// Puts savedWndProc back on hwnd; the shell-hook registration stays. Nothing happens for a
// window that is not hooked.
void restoreWndProc(Hwnd hwnd);

// True for a shell notice: msg is the registered "SHELLHOOK" message and not WM_SETTEXT.
bool isShellNotice(Msg msg);
// CallWindowProc with savedWndProc (the default procedure when none is saved).
LResult callSavedWndProc(Hwnd hwnd, Msg msg, WParam wParam, LParam lParam);

} // namespace qzn::shared
