#include "kefujiqiren/dialogs/ChatPicture.h"

#include "platform/ui/Twips.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qzn::dialogs {

namespace {

QRect tw(int left, int top, int width, int height) {
    return ui::twipsRect(left, top, width, height);
}

void button(QPainter& p, const QRect& r, const QString& text, bool strong) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, strong ? QColor(0xfd, 0xb3, 0x4a) : QColor(0xfb, 0xfb, 0xfb));
    g.setColorAt(1, strong ? QColor(0xf0, 0x86, 0x14) : QColor(0xdc, 0xe3, 0xea));
    p.setPen(strong ? QColor(0xc4, 0x6a, 0x0c) : QColor(0x9a, 0xa9, 0xb8));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0, 0, -1, -1), 3, 3);
    // Dark captions: white would not stand out from the orange of the send button.
    p.setPen(kPictureText);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

QPixmap chatWindowPicture(QSize size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect all(QPoint(0, 0), size);

    // Window body and title strip.
    QLinearGradient body(all.topLeft(), all.bottomLeft());
    body.setColorAt(0, QColor(0xd9, 0xe9, 0xf7));
    body.setColorAt(1, QColor(0xbf, 0xd6, 0xec));
    p.fillRect(all, body);
    const QRect strip = tw(0, 0, 9015, 1250);
    QLinearGradient title(strip.topLeft(), strip.bottomLeft());
    // Light, under the title's dark text.
    title.setColorAt(0, QColor(0xd6, 0xe8, 0xf8));
    title.setColorAt(1, QColor(0xa9, 0xcb, 0xed));
    p.fillRect(strip, title);
    // The contact's picture: a round face on a square.
    const QRect face = tw(240, 90, 1080, 1080);
    p.setPen(QColor(0xff, 0xff, 0xff));
    p.setBrush(QColor(0xf6, 0xd3, 0x65));
    p.drawRoundedRect(face, 4, 4);
    p.setBrush(QColor(0xff, 0xef, 0xc2));
    p.drawEllipse(face.adjusted(face.width() / 5, face.height() / 6, -face.width() / 5, -face.height() / 6));
    p.setBrush(QColor(0x40, 0x40, 0x40));
    const QPoint c = face.center();
    p.drawEllipse(QPoint(c.x() - face.width() / 8, c.y() - 3), 2, 2);
    p.drawEllipse(QPoint(c.x() + face.width() / 8, c.y() - 3), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xc0, 0x50, 0x30), 1.5));
    p.drawArc(QRect(c.x() - 7, c.y() + 1, 14, 9), 200 * 16, 140 * 16);
    // Tool bar icons under the title.
    const QColor icons[] = {QColor(0x5a, 0xb1, 0x4f), QColor(0xe8, 0x8a, 0x2d), QColor(0x3f, 0x8f, 0xd8),
                            QColor(0xb9, 0x5d, 0xc9), QColor(0xd9, 0x4b, 0x4b)};
    for (int i = 0; i < 5; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(icons[i]);
        p.drawRoundedRect(tw(1560 + i * 420, 840, 300, 300), 3, 3);
    }

    // Message pane, the input's tool strip and the input pane.
    p.setPen(QColor(0x8d, 0xad, 0xcc));
    p.setBrush(Qt::white);
    p.drawRect(tw(100, 1660, 5935, 3535).adjusted(0, 0, -1, -1));
    const QRect tools = tw(0, 5220, 6035, 400);
    p.fillRect(tools, QColor(0xe6, 0xef, 0xf8));
    for (int i = 0; i < 6; ++i) {
        p.setPen(QColor(0x6f, 0x8f, 0xb0));
        p.setBrush(i == 1 ? QColor(0xff, 0xd7, 0x4a) : QColor(0xf8, 0xfb, 0xff));
        const QRect icon = tw(120 + i * 360, 5280, 270, 270);
        if (i == 1)
            p.drawEllipse(icon);
        else
            p.drawRect(icon.adjusted(0, 0, -1, -1));
    }
    p.setPen(QColor(0x8d, 0xad, 0xcc));
    p.setBrush(Qt::white);
    p.drawRect(tw(0, 5625, 6035, 1245).adjusted(0, 0, -1, -1));
    button(p, tw(3720, 6840, 1215, 375), QStringLiteral("关闭(C)"), false);
    button(p, tw(5040, 6840, 1215, 375), QStringLiteral("发送(S)"), true);

    // The buyer's profile pane.
    const QRect profile = tw(6200, 1250, 2740, 5960);
    p.setPen(QColor(0x8d, 0xad, 0xcc));
    p.setBrush(QColor(0xf4, 0xf8, 0xfc));
    p.drawRect(profile.adjusted(0, 0, -1, -1));
    p.setBrush(QColor(0xa8, 0xc8, 0xe8));
    p.setPen(Qt::NoPen);
    p.drawRect(tw(6480, 1680, 2160, 1800));
    p.setBrush(QColor(0xe8, 0xf1, 0xfa));
    p.drawEllipse(tw(7110, 1860, 900, 900));
    p.drawRoundedRect(tw(6840, 2760, 1440, 720), 20, 20);
    p.setBrush(QColor(0xd6, 0xe2, 0xee));
    for (int i = 0; i < 6; ++i)
        p.drawRect(tw(6480, 3720 + i * 420, i % 2 ? 1500 : 2100, 150));
    p.end();
    return pm;
}

} // namespace qzn::dialogs
