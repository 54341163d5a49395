/*
 * Draws the status pictures once, at construction, as DPI-scaled pixmaps on transparent
 * backgrounds, and hands them out by index. The constructor scales a painter from the design
 * canvas to the real size and calls Draw for each index, which picks one of the drawing helpers.
 * The helpers share the Stroke pen and the colour constants. Two take a hollow flag that draws the
 * same shape in grey with no fill. Picture only copies out a stored pixmap.
 */
#include "app/ui/StatusPictures.h"

#include <QPainter>
#include <QPolygonF>

#include "support/Dpi.h"

namespace nv {
namespace {

// All drawing is in design units on a 16 × 16 canvas; the painter scales to the real size.
const QColor kSound(0x1E, 0x5A, 0xC8);
const QColor kVideo(0x8A, 0x2B, 0xB8);
const QColor kWait(0xD2, 0x6E, 0x00);
const QColor kPlay(0x1F, 0x9D, 0x3A);
const QColor kAdvance(0x00, 0x7C, 0x8C);
const QColor kTime(0x30, 0x30, 0x30);
const QColor kLoad(0xC0, 0x39, 0x2B);
const QColor kHollow(0x70, 0x70, 0x70);

// Round caps and joins keep thin strokes from showing square ends once scaled.
QPen Stroke(const QColor& c, double width = 1.6) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Two ramps crossing: one level falls while the other rises.
void CrossFade(QPainter& p, const QColor& c) {
    p.setPen(Stroke(c, 1.8));
    p.drawLine(QPointF(2, 4), QPointF(14, 12));
    p.drawLine(QPointF(2, 12), QPointF(14, 4));
}

void SoundCrossFade(QPainter& p) {
    CrossFade(p, kSound);
    p.setPen(Stroke(kSound, 1.2));
    p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
}

void VideoCrossFade(QPainter& p) {
    p.setPen(Stroke(kVideo, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 2, 14, 12), 1.5, 1.5);
    p.setPen(Stroke(kVideo, 1.6));
    p.drawLine(QPointF(3.5, 5), QPointF(12.5, 11));
    p.drawLine(QPointF(3.5, 11), QPointF(12.5, 5));
}

void Hourglass(QPainter& p, bool hollow) {
    // Hollow draws the outline in grey with no fill and no sand. Otherwise the glass is filled
    // with a lighter shade and a heap of sand sits in the lower bulb.
    const QColor c = hollow ? kHollow : kWait;
    QPolygonF glass;
    glass << QPointF(4, 2.5) << QPointF(12, 2.5) << QPointF(8, 8) << QPointF(12, 13.5) << QPointF(4, 13.5)
          << QPointF(8, 8);
    p.setPen(Stroke(c, 1.3));
    p.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(c.lighter(150)));
    p.drawPolygon(glass);
    p.setPen(Stroke(c, 1.8));
    p.drawLine(QPointF(3, 1.5), QPointF(13, 1.5));
    p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
    if (!hollow) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPolygonF sand;
        sand << QPointF(5.5, 13) << QPointF(10.5, 13) << QPointF(8, 10);
        p.drawPolygon(sand);
    }
}

void AutoPlay(QPainter& p, bool hollow) {
    const QColor c = hollow ? kHollow : kPlay;
    QPolygonF triangle;
    triangle << QPointF(4, 2) << QPointF(14, 8) << QPointF(4, 14);
    p.setPen(Stroke(c, 1.4));
    p.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(c));
    p.drawPolygon(triangle);
    // A spark at the left: it starts by itself.
    p.setPen(Stroke(c, 1.4));
    p.drawLine(QPointF(1, 5), QPointF(2.5, 5));
    p.drawLine(QPointF(1, 8), QPointF(2.5, 8));
    p.drawLine(QPointF(1, 11), QPointF(2.5, 11));
}

void DownArrow(QPainter& p, const QColor& c, double top, double bottom) {
    p.setPen(Stroke(c, 1.8));
    p.drawLine(QPointF(8, top), QPointF(8, bottom));
    QPolygonF head;
    // The head runs from four units above `bottom` to half a unit below it; with bottom 14 it
    // spans y 10 to 14.5.
    head << QPointF(4, bottom - 4) << QPointF(8, bottom + 0.5) << QPointF(12, bottom - 4);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(head);
}

// A start bar with an arrow leaving it downwards: on to the next cue as this one starts.
void AdvanceAtStart(QPainter& p) {
    p.setPen(Stroke(kAdvance, 2.0));
    p.drawLine(QPointF(3, 2), QPointF(13, 2));
    DownArrow(p, kAdvance, 4.5, 14);
}

void TimeLine(QPainter& p) {
    p.setPen(Stroke(kTime, 1.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Stroke(kTime, 1.5));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

// A loaded block with a double chevron below: on to the next cue once this one is loaded.
void AdvanceAtLoad(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(4, 1, 8, 4), 1, 1);
    p.setPen(Stroke(c, 1.8));
    p.setBrush(Qt::NoBrush);
    QPolygonF upper;
    upper << QPointF(3.5, 7) << QPointF(8, 10.5) << QPointF(12.5, 7);
    QPolygonF lower;
    lower << QPointF(3.5, 11) << QPointF(8, 14.5) << QPointF(12.5, 11);
    p.drawPolyline(upper);
    p.drawPolyline(lower);
}

// Indexes 3 and 5 are the hollow forms of 2 and 4. Any index outside 0 to 9 draws nothing and
// leaves the picture transparent.
void Draw(QPainter& p, int index) {
    switch (index) {
        case 0:
            SoundCrossFade(p);
            break;
        case 1:
            VideoCrossFade(p);
            break;
        case 2:
        case 3:
            Hourglass(p, index == 3);
            break;
        case 4:
        case 5:
            AutoPlay(p, index == 5);
            break;
        case 6:
            AdvanceAtStart(p);
            break;
        case 7:
            TimeLine(p);
            break;
        case 8:
            AdvanceAtLoad(p, kLoad);
            break;
        case 9:
            AdvanceAtLoad(p, kSound);
            break;
        default:
            break;
    }
}

}  // namespace

StatusPictures::StatusPictures(int dpi) : size_(ScaleForDPI(kDesignSize, dpi)) {
    for (int i = 0; i < kCount; ++i) {
        QPixmap pixmap(size_, size_);
        pixmap.fill(Qt::transparent);
        // Each picture gets its own pixmap and painter, so pen and brush never carry over from one
        // picture to the next.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The casts keep the factor fractional. If size_ were twice kDesignSize the factor would
        // be 2, and the design point (8, 8) would land at (16, 16).
        p.scale(double(size_) / kDesignSize, double(size_) / kDesignSize);
        Draw(p, i);
        // The painter is ended before the pixmap is copied into pictures_.
        p.end();
        pictures_[i] = pixmap;
    }
}

QPixmap StatusPictures::Picture(int index) const {
    // An index out of range gives a null pixmap.
    if (index < 0 || index >= kCount) return {};
    return pictures_[index];
}

}  // namespace nv
