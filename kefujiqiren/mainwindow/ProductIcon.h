#pragma once
// The assistant's icon, drawn by the program itself: the character "禾" in white on a green
// rounded square. The main window, the assistant's other windows and the tray icon carry it.

#include <QIcon>

namespace qzn::mainwindow {

QIcon productIcon();

} // namespace qzn::mainwindow
