#include "kefujiqiren/mainwindow/ProductIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace qzn::mainwindow {

namespace {

QPixmap drawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF square(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient green(square.topLeft(), square.bottomLeft());
    green.setColorAt(0, QColor(0x5c, 0xc2, 0x4a));
    green.setColorAt(1, QColor(0x1f, 0x7a, 0x2e));
    p.setPen(QPen(QColor(0x17, 0x5c, 0x22), size >= 32 ? 1.5 : 1.0));
    p.setBrush(green);
    p.drawRoundedRect(square, size * 0.2, size * 0.2);
    QFont font;
    font.setBold(true);
    font.setPixelSize(qRound(size * 0.72));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("禾"));
    return pm;
}

} // namespace

QIcon productIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64, 128})
            i.addPixmap(drawIcon(size));
        return i;
    }();
    return icon;
}

} // namespace qzn::mainwindow
