#pragma once
// The text colours of the forms' design under the skins. A skin colours every widget's
// background, so a colour the design fixes for a text (a red hint, a dark red notice) may not
// stand out from what lies under it on one skin though it does on another. A form gives such a
// text its colour here instead of in a style sheet of its own: the text shows the design colour
// wherever that reaches the contrast of readable text on what lies under it, and on a look where
// it does not, the nearest colour of the same hue that does (a red turns darker on a light skin,
// lighter on a dark one). Each skin attached, and each change of a look, chooses again.
//
// What lies under a text: the background of the nearest container that draws one with the look
// in use; for a text on a fixed picture, the picture's colours there (the look plays no part);
// for the shadow copy of a text, the text itself, so the text stays readable on its shadow; for a
// frame's title, the background of the frame's container, on which the title stands.

#include <QColor>
#include <QString>

#include <vector>

class QGroupBox;
class QImage;
class QWidget;

namespace qzn::skin {

// The contrast of readable text (WCAG 2, normal size).
inline constexpr double kReadableContrast = 4.5;

// How much above the contrast asked a colour that gives way aims.
inline constexpr double kGiveWayMargin = 1.05;

// WCAG 2 contrast ratio of two colours, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The design colour where it reaches ratio against every colour of under; otherwise the colour of
// its hue and saturation nearest to it in lightness that reaches ratio times kGiveWayMargin; black
// or white, whichever stands out more, when no lightness of the hue does.
QColor readableColour(const QColor& design, const std::vector<QColor>& under,
                      double ratio = kReadableContrast);

// The distinct colours of a picture, at most the 64 most frequent.
std::vector<QColor> coloursOf(const QImage& picture);

// The text of widget in the design colour, readable on the look's background under it. An invalid
// colour gives the text back the look's own colour. rules are further style declarations of the
// widget's own ("font-weight: bold;"), kept with the colour.
void setTextColour(QWidget* widget, const QColor& design, const QString& rules = {});
// The same for a text on a fixed picture whose colours under the text are picture.
void setTextColourOn(QWidget* widget, const QColor& design, const std::vector<QColor>& picture,
                     const QString& rules = {});
// The shadow copy of text (a second label of the same text, slightly offset under it): its
// design colour, or one the text is readable on.
void setShadowColour(QWidget* shadow, const QColor& design, QWidget* text, const QString& rules = {});

// The title of frame in the look's own title colour where that reads on the background of the
// frame's container (a colour of the form's design, which the look does not know), else the nearest
// colour of its hue that does. A look may draw the title across the frame's border; a form whose
// colour differs from its frames' gives the titles a background of its colour.
void keepTitleReadable(QGroupBox* frame);

// The colour a text shows now; invalid for a widget not given one here.
QColor shownTextColour(const QWidget* widget);

// Chooses every text's colour again for the look in use (the engine after each attach).
void refreshTextColours();

} // namespace qzn::skin
