/*
 * Draws the brand picture in code and formats the version line.
 */
#include "app/ui/BrandPicture.h"

#include <QLinearGradient>
#include <QPainter>

namespace nv {

QPixmap BrandPicture(qreal ratio) {
    // The pixmap has device pixels while drawing uses design pixels: a ratio of 2 gives 558 x 550
    // pixels with the same drawing coordinates.
    QPixmap pixmap(QSize(279, 275) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 275);
    g.setColorAt(0, QColor(0x2B, 0x32, 0x3B));
    g.setColorAt(1, QColor(0x12, 0x16, 0x1C));
    p.fillRect(QRect(0, 0, 279, 275), g);
    p.setPen(QPen(QColor(0x4F, 0xA3, 0xD9), 3));
    for (int i = 0; i < 5; ++i)
        p.drawArc(QRect(40 - i * 8, 150 - i * 8, 60 + i * 16, 60 + i * 16), -45 * 16, 90 * 16);
    QFont title = p.font();
    title.setPointSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xF0, 0xF0, 0xF0));
    p.drawText(QRect(0, 30, 279, 110), Qt::AlignCenter, QStringLiteral("Norvane\n Veltra +"));
    return pixmap;
}

QString VersionText() {
    return QStringLiteral("Version: ") + QStringLiteral(NORVANE_VERSION);
}

}  // namespace nv
