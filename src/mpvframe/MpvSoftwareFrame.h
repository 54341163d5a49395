#pragma once
// Draws the current frame of a libmpv render context (made with the software API) into an
// image of the given size. Never waits for the frame's display time: the callers draw on their
// window's thread, which serves other work too.
//
// Threads: whichever thread owns the render context (mpv's rule: one at a time).
#include <QImage>
#include <QSize>

struct mpv_render_context;

namespace nv {

// An opaque RGB32 image; a null image when mpv could not draw.
QImage RenderMpvFrame(mpv_render_context* render, QSize size);

}  // namespace nv
