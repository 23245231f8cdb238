#pragma once
// Looks of the tools' labels that are part of what they do (a colour that changes, a red line, a
// large heading). They go into the label's own style sheet, so that a skin's sheet for the whole
// program does not override them.

#include <QColor>
#include <QFontMetrics>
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

// The largest size from most down to least points at which the text, wrapped, fits the label in
// a font of that size; least when none does.
inline int fittingPoints(const QLabel* label, const QString& text, int most, int least, bool bold) {
    QFont font = label->font();
    font.setBold(bold);
    const QRect box = label->contentsRect();
    const int flags = int(label->alignment()) | Qt::TextWordWrap;
    for (int points = most; points > least; --points) {
        font.setPointSize(points);
        const QRect used =
            QFontMetrics(font).boundingRect(QRect(box.x(), box.y(), box.width(), 1 << 20), flags, text);
        if (used.height() <= box.height() && used.width() <= box.width())
            return points;
    }
    return least;
}

} // namespace qzn::desktoptools
