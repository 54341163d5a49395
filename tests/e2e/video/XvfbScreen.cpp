/*
 * Starts a private Xvfb server on a free display, keeps one Xlib connection to it, and reads
 * single root-window pixels back. MakeFilm renders ffmpeg test films with a corner box whose grey
 * encodes the frame number mod 8. CounterLevel sets that grey, and Luma plus CounterOf read it
 * back from a Pixel. Pixel returns 0 until Start has opened the connection.
 */
#include "XvfbScreen.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdlib>

// Xlib's macros (Status, None, …) come after every Qt header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace nv::test {

// The Xlib connection is closed while the server still runs; then the server is killed and waited
// on for up to 5 s.
XvfbScreen::~XvfbScreen() {
    if (display_) XCloseDisplay(display_);
    if (server_.state() != QProcess::NotRunning) {
        server_.kill();  // our own child, by its pid
        server_.waitForFinished(5000);
    }
}

bool XvfbScreen::Start(QSize size, QString* why) {
    size_ = size;
    // Display numbers 90 to 399 are tried in turn, and one is kept only once Xvfb runs on it and a
    // client connection succeeds.
    for (int n = 90; n < 400; ++n) {
        // A display is taken while its lock or its socket exists (another server, another test).
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted(5000)) {
            if (why) *why = QStringLiteral("Xvfb does not start: ") + server_.errorString();
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        const QByteArray name = QStringLiteral(":%1").arg(n).toLatin1();
        // Polls every 50 ms, for up to 15 s, for the socket file before trying to connect. The
        // loop also ends if Xvfb exits, e.g. when another server took the number after the check
        // above.
        while (server_.state() == QProcess::Running && waited.elapsed() < 15000) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                display_ = XOpenDisplay(name.constData());
                if (display_) {
                    number_ = n;
                    return true;
                }
            }
            QThread::msleep(50);
        }
        // Someone else took the number meanwhile: the next one.
        if (server_.state() != QProcess::NotRunning) {
            // A server that ran but never accepted a connection is killed, so server_ can be
            // started again on the next number.
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    if (why) *why = QStringLiteral("no free display for Xvfb");
    return false;
}

QRgb XvfbScreen::Pixel(int x, int y) const {
    if (!display_) return 0;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Red, green and blue are taken from bits 16–23, 8–15 and 0–7 of the pixel value. Without a
    // display or an image the result is 0, black.
    return qRgb(static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff));
}

int Luma(QRgb pixel) {
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

int CounterLevel(int n) {
    // The double modulo keeps negative n in range (n = -1 gives 7), so the levels are 45, 75, …,
    // 255.
    return 45 + 30 * (((n % 8) + 8) % 8);
}

int CounterOf(int luma) {
    // The levels are 30 apart, so the ±11 windows never overlap: luma 100 gives 2 (level 105),
    // while luma 60 is 15 from both neighbours and gives -1.
    for (int k = 0; k < 8; ++k)
        if (std::abs(luma - CounterLevel(k)) <= 11) return k;
    return -1;
}

bool MakeFilm(const QString& path, const QString& source, QSize size, int rate, double seconds, bool counter,
              QString* why, const QString& filter) {
    // Size, rate and duration become options of the lavfi source: "testsrc2" gets "=size=…", while
    // "color=c=red", which already has an option, gets ":size=…".
    QString input = source + (source.contains(QLatin1Char('=')) ? QStringLiteral(":") : QStringLiteral("="));
    input += QStringLiteral("size=%1x%2:rate=%3:duration=%4").arg(size.width()).arg(size.height()).arg(rate).arg(seconds);
    QStringList filters;
    if (counter) {
        const int side = size.width() / 8;
        for (int k = 0; k < 8; ++k) {
            const int g = CounterLevel(k);
            // Each box is enabled only when the frame number mod 8 equals its k, so one grey shows
            // per frame. %2 is filled three times, so grey 45 becomes colour 0x2d2d2d.
            filters << QStringLiteral("drawbox=x=0:y=0:w=%1:h=%1:t=fill:color=0x%2%2%2:enable='eq(mod(n,8),%3)'")
                           .arg(side)
                           .arg(g, 2, 16, QLatin1Char('0'))
                           .arg(k);
        }
    }
    if (!filter.isEmpty()) filters << filter;
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), input};
    if (!filters.isEmpty()) args << QStringLiteral("-vf") << filters.join(QLatin1Char(','));
    // Quick to make; a key frame every second keeps seeking cheap.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-g") << QString::number(rate) << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForStarted(10000) || !ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        if (why) *why = QStringLiteral("ffmpeg: ") + QString::fromLocal8Bit(ffmpeg.readAll()) + ffmpeg.errorString();
        return false;
    }
    return true;
}

}  // namespace nv::test
