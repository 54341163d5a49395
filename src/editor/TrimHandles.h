#pragma once
// The four corner handles of the picture rectangle on the trim window's panel, which stands for
// the screen: 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left, each 8 x 8 pixels and
// placed by its top-left corner. They come from the cue's position and size in percent and give
// them back; dragging one moves its two neighbours with it so that the four stay a rectangle.
//
// A drag is a press on a handle, moves (the mouse's place on the panel becomes the handle's new
// top-left corner, kept 8 pixels inside the panel's right and bottom edges) and a release; the
// window's 40 ms timer applies the latest move with Tick, so the outline is redrawn at that pace.
//
// Threads: main thread only; a plain model.
#include <QString>
#include <array>

namespace nv {

class TrimHandles {
  public:
    static constexpr int kSize = 8;
    struct Corner {
        int left = 0, top = 0;
    };

    // The panel's size in pixels; handles already placed keep their pixels.
    void SetPanel(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // From the cue's left, top, right and bottom in percent of the screen.
    void Place(int xPercent, int yPercent, int rightPercent, int bottomPercent);
    // Handle 1..4.
    Corner At(int handle) const { return corners_[Index(handle)]; }
    // Its hint: its number, or after it was dragged its left "," top.
    QString Hint(int handle) const { return hints_[Index(handle)]; }
    // The handle whose 8 x 8 square holds the point, 0 for none (the last placed wins).
    int HandleAt(int x, int y) const;

    // Dragging; Move returns false when no drag runs.
    void Press(int handle);
    bool Move(int x, int y);
    // Applies the latest move; false when no drag runs (the timer stops then).
    bool Tick();
    void Release() { dragging_ = 0; }
    int Dragging() const { return dragging_; }

    // The rectangle in percent of the panel, to the nearest integer: handle 1's left and top, and
    // the right and bottom edges of handle 3.
    int XPercent() const;
    int YPercent() const;
    int RightPercent() const;
    int BottomPercent() const;

  private:
    static std::size_t Index(int handle) {
        return static_cast<std::size_t>(handle < 1 ? 0 : handle > 4 ? 3 : handle - 1);
    }
    static int Percent(int pixels, int size);
    Corner Clamped(int left, int top) const;
    void ResetHints();

    int width_ = 256, height_ = 144;
    std::array<Corner, 4> corners_{};
    std::array<QString, 4> hints_{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4")};
    int dragging_ = 0;
    Corner target_;
};

}  // namespace nv
