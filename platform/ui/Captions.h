#pragma once
// Captions that keep to the width their design gives them. The forms were laid out for a font
// whose Chinese characters and digits are a little narrower than ours; a label or a button whose
// caption is wider than its room has its letters set closer (down to 85 % of their spacing), so
// the caption shows whole instead of losing its end or running under the control beside it.
// Captions that fit are left as they are.

class QWidget;

namespace qzn::ui {

// Fits every caption of the widget and its children (labels without word wrap, buttons, option
// buttons, check boxes) under the font they have now; again after a skin changed their font.
void fitCaptions(QWidget* root);
// The width a control's caption has: a button's inside (less an option button's or a check box's
// indicator), a label's contents.
int captionRoom(const QWidget* control);
// The letter spacing (per cent) that fits one control's caption in its room; 100 when it fits.
int captionSpacing(const QWidget* control);

} // namespace qzn::ui
