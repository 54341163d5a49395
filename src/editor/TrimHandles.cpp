/*
 * Keeps four corner squares of a rectangle in panel pixels and converts them from and to percent
 * of the panel. Place sets all four corners from percents and resets the hints. Press, Move and
 * Tick then drag one corner, and Tick copies its left or top into its two neighbours. The percent
 * getters read the rectangle back from handles 1 and 3 only.
 */
#include "editor/TrimHandles.h"

#include <algorithm>
#include <cmath>

namespace nv {

void TrimHandles::SetPanel(int width, int height) {
    // At least kSize + 1 pixels, so the clamp range 0..size - kSize is never empty and Percent
    // never divides by zero.
    width_ = std::max(width, kSize + 1);
    height_ = std::max(height, kSize + 1);
}

TrimHandles::Corner TrimHandles::Clamped(int left, int top) const {
    return {std::clamp(left, 0, width_ - kSize), std::clamp(top, 0, height_ - kSize)};
}

void TrimHandles::ResetHints() {
    for (int h = 1; h <= 4; ++h)
        hints_[Index(h)] = QString::number(h);
}

void TrimHandles::Place(int xPercent, int yPercent, int rightPercent, int bottomPercent) {
    const auto px = [](int percent, int size) {
        return static_cast<int>(std::lround(percent * static_cast<double>(size) / 100.0));
    };
    // Kept on the panel: a handle outside it could not be taken hold of again.
    const Corner first = Clamped(px(xPercent, width_), px(yPercent, height_));
    // The right and bottom percents mark the far edge, so handle 3's top-left sits kSize pixels
    // back: 100% of a 256-wide panel gives 256 - 8 = 248.
    const Corner third = Clamped(px(rightPercent, width_) - kSize, px(bottomPercent, height_) - kSize);
    corners_[0] = first;
    corners_[1] = {third.left, first.top};
    corners_[2] = third;
    corners_[3] = {first.left, third.top};
    dragging_ = 0;
    ResetHints();
}

int TrimHandles::HandleAt(int x, int y) const {
    for (int h = 4; h >= 1; --h) {
        const Corner c = At(h);
        // Half-open squares: a point at exactly left + kSize lies outside the handle.
        if (x >= c.left && x < c.left + kSize && y >= c.top && y < c.top + kSize) return h;
    }
    return 0;
}

void TrimHandles::Press(int handle) {
    dragging_ = handle >= 1 && handle <= 4 ? handle : 0;
    if (dragging_) target_ = At(dragging_);
}

bool TrimHandles::Move(int x, int y) {
    if (!dragging_) return false;
    target_ = Clamped(x, y);
    return true;
}

bool TrimHandles::Tick() {
    if (!dragging_) return false;
    Corner& c1 = corners_[0];
    Corner& c2 = corners_[1];
    Corner& c3 = corners_[2];
    Corner& c4 = corners_[3];
    corners_[Index(dragging_)] = target_;
    // Each corner shares one edge with each neighbour.
    switch (dragging_) {
        case 1:
            c2.top = c1.top;
            c4.left = c1.left;
            break;
        case 2:
            c1.top = c2.top;
            c3.left = c2.left;
            break;
        case 3:
            c2.left = c3.left;
            c4.top = c3.top;
            break;
        case 4:
            c1.left = c4.left;
            c3.top = c4.top;
            break;
    }
    // The hint shows the drag target in panel pixels, such as "120,40", not in percent.
    hints_[Index(dragging_)] = QStringLiteral("%1,%2").arg(target_.left).arg(target_.top);
    return true;
}

int TrimHandles::Percent(int pixels, int size) {
    // Rounded to the nearest percent: handle 3 at 248 plus kSize gives 256 of 256, which is 100.
    return static_cast<int>(std::lround(pixels * 100.0 / size));
}

int TrimHandles::XPercent() const {
    return Percent(corners_[0].left, width_);
}

int TrimHandles::YPercent() const {
    return Percent(corners_[0].top, height_);
}

int TrimHandles::RightPercent() const {
    return Percent(corners_[2].left + kSize, width_);
}

int TrimHandles::BottomPercent() const {
    return Percent(corners_[2].top + kSize, height_);
}

}  // namespace nv
