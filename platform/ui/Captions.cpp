#include "platform/ui/Captions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace qzn::ui {

namespace {

constexpr int kNarrowest = 85;

QString captionOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            return {};
        return l->text();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return QString(b->text()).remove(QLatin1Char('&'));
    return {};
}

int widthAt(const QWidget* w, const QString& text, int spacing) {
    QFont f = w->font();
    f.setLetterSpacing(QFont::PercentageSpacing, spacing);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, QFontMetrics(f).horizontalAdvance(line));
    return widest;
}

int currentSpacing(const QFont& f) {
    if (f.letterSpacingType() != QFont::PercentageSpacing || f.letterSpacing() <= 0)
        return 100;
    return qRound(f.letterSpacing());
}

void fit(QWidget* w) {
    const int spacing = captionSpacing(w);
    if (currentSpacing(w->font()) == spacing)
        return;
    // The control's font as it stands (a bold caption stays bold), with the spacing.
    QFont f = w->font();
    f.setLetterSpacing(QFont::PercentageSpacing, spacing);
    w->setFont(f);
}

} // namespace

int captionRoom(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        QStyle::SubElement part = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton*>(b))
            part = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox*>(b))
            part = QStyle::SE_CheckBoxContents;
        return b->style()->subElementRect(part, &option, b).width();
    }
    return w->contentsRect().width();
}

int captionSpacing(const QWidget* w) {
    const QString caption = captionOf(w);
    if (caption.isEmpty())
        return 100;
    const int room = captionRoom(w);
    int spacing = 100;
    while (spacing > kNarrowest && widthAt(w, caption, spacing) > room)
        --spacing;
    return spacing;
}

void fitCaptions(QWidget* root) {
    if (!root)
        return;
    root->ensurePolished();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))
            continue;
        w->ensurePolished();
        fit(w);
    }
}

} // namespace qzn::ui
