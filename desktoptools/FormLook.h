#pragma once
// Looks of the tools' labels that are part of what they do (a colour that changes, a red line, a
// large heading). They go into the label's own style sheet, so that a skin's sheet for the whole
// program does not override them.

#include <QColor>
#include <QLabel>
#include <QString>

#include <random>

namespace qzn::desktoptools {

// Rnd rounded to a whole number: 0 or 1.
inline int randomBit() {
    static std::minstd_rand engine(std::random_device{}());
    return static_cast<int>(engine() & 1u);
}

// A label's colour and, when points > 0, its font size and weight.
inline void setLabelLook(QLabel* label, const QColor& colour, int points = 0, bool bold = false) {
    QString sheet = QStringLiteral("color: %1;").arg(colour.name());
    if (points > 0)
        sheet +=
            QStringLiteral(" font-size: %1pt; font-weight: %2;").arg(points).arg(bold ? "bold" : "normal");
    label->setStyleSheet(sheet);
}

} // namespace qzn::desktoptools
