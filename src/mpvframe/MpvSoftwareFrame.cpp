/*
 * Has mpv draw its current frame into a new RGB32 image and then makes every pixel opaque.
 */
#include "mpvframe/MpvSoftwareFrame.h"

#include <mpv/render.h>

#include <cstddef>

namespace nv {

QImage RenderMpvFrame(mpv_render_context* render, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    int sizeParam[2] = {size.width(), size.height()};
    // Qt may pad its rows, so mpv is given the image's own bytes per line.
    std::size_t stride = static_cast<std::size_t>(image.bytesPerLine());
    // Zero tells mpv to draw at once rather than wait for the frame's target time.
    int dontBlock = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &dontBlock},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // If mpv reports an error, the caller gets a null image and not an undrawn buffer.
    if (mpv_render_context_render(render, params) < 0) return QImage();
    // mpv leaves the fourth byte undefined; Qt reads it as alpha in some drawing paths.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

}  // namespace nv
