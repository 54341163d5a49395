#pragma once
// An X server of the test's own (Xvfb) on a display number nobody uses, the pixels on it read
// back, and films made for reading them: the tests and benchmarks of the video player look at
// what reaches the screen, not at what the player says it did.
//
// Threads: one test thread.
#include <QProcess>
#include <QRgb>
#include <QSize>
#include <QString>

struct _XDisplay;

namespace nv::test {

class XvfbScreen {
  public:
    XvfbScreen() = default;
    // Ends the server by its process id.
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;

    // Starts Xvfb with one screen of `size` on a free display; false (and why) when it cannot.
    bool Start(QSize size, QString* why);
    // ":N", for DISPLAY.
    QString Display() const { return QStringLiteral(":%1").arg(number_); }
    QSize Size() const { return size_; }
    // The pixel at (x, y) of the screen as it is now.
    QRgb Pixel(int x, int y) const;

  private:
    QProcess server_;
    int number_ = -1;
    QSize size_;
    _XDisplay* display_ = nullptr;
};

// Brightness 0..255 of a pixel.
int Luma(QRgb pixel);

// A film of `seconds` at `rate` frames a second made with ffmpeg (H.264, yuv420p): the picture
// of lavfi source `source` ("testsrc2", "color=c=red", …) of `size`, and, when `counter`, a box at
// the top left an eighth of the width wide whose grey tells the frame number modulo 8
// (CounterLevel); `filter` (ffmpeg's filter text) is applied after it. False (and ffmpeg's
// complaint) when ffmpeg fails.
bool MakeFilm(const QString& path, const QString& source, QSize size, int rate, double seconds, bool counter,
              QString* why, const QString& filter = {});
// The grey of the counter box for frame n; no level is dark.
int CounterLevel(int n);
// The frame number modulo 8 a grey stands for (-1: none of them, e.g. black).
int CounterOf(int luma);

}  // namespace nv::test
