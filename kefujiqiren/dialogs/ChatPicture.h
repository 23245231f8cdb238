#pragma once
// The training window's background: a still picture of a chat window of our own drawing (title
// strip with the contact's picture, tool bar, message pane, input pane with the send button at
// its bottom right, the buyer's profile pane on the right), laid out under the window's controls.

#include <QColor>
#include <QPixmap>
#include <QSize>

namespace qzn::dialogs {

// The colour of the picture's own texts (the buttons' captions), dark on its light panes.
inline const QColor kPictureText{0x30, 0x30, 0x30};

QPixmap chatWindowPicture(QSize size);

} // namespace qzn::dialogs
