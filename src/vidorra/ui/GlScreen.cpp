/*
 * Shows the decks through OpenGL: each deck's mpv player gets a render context on this window's
 * context, and paintGL composes the decks over black by the DeckLayout. mpv's update callback runs
 * on mpv's threads and posts at most one call per deck to taken() on the main thread, which asks
 * for a repaint only when a new picture is ready. A paint either lets mpv draw a single opaque,
 * unmasked, full-window deck straight into the window, or draws each visible deck into its own
 * framebuffer object and blends those in layout order. Pictures of hidden decks are taken without
 * drawing, and after each swap swapped() tells every deck that rendered. Probe() checks
 * beforehand, on a throwaway context, whether mpv can draw here.
 */
#include "vidorra/ui/GlScreen.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QScreen>
#include <vector>

#include "vidorra/VidorraLog.h"
#include "vidorra/ui/ScreenPlacement.h"

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#define NV_HAVE_X11_INTERFACE 1
#endif

namespace vidorra {

namespace {

// mpv looks up OpenGL functions through this, and it answers only while a context is current, so
// render contexts here are created with one made current first.
void* ProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// The X display, which mpv's hardware decoders use to hand their pictures to OpenGL.
void* X11Display() {
#ifdef NV_HAVE_X11_INTERFACE
    // Null where Qt offers no X11 native interface, and then CreateRender leaves the display
    // parameter out.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return x11->display();
#endif
    return nullptr;
}

bool SoftwareRasteriser(const QString& renderer) {
    const QString r = renderer.toLower();
    return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
           r.contains(QLatin1String("software rasterizer")) || r.contains(QLatin1String("swrast"));
}

// A render context of mpv on the current OpenGL context.
mpv_render_context* CreateRender(mpv_handle* mpv, QString* why) {
    mpv_opengl_init_params gl{ProcAddress, nullptr};
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
    };
    if (void* display = X11Display()) params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, display});
    // mpv reads the list up to this terminating entry, so it has to come after the optional X11
    // display.
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
    mpv_render_context* render = nullptr;
    const int rc = mpv_render_context_create(&render, mpv, params.data());
    // A negative code means failure; its text goes into why when the caller asked for it, and null
    // tells the caller that this deck cannot draw.
    if (rc < 0) {
        if (why) *why = QStringLiteral("mpv cannot draw with OpenGL here: ") + QString::fromUtf8(mpv_error_string(rc));
        return nullptr;
    }
    return render;
}

const char* kVertex = R"(
attribute vec2 position;
attribute vec2 coordinate;
varying vec2 at;
void main() {
    at = coordinate;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Opacity over what lies below: the picture is opaque, so its share is the opacity.
const char* kFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D picture;
uniform float opacity;
varying vec2 at;
void main() {
    gl_FragColor = vec4(texture2D(picture, at).rgb * opacity, opacity);
}
)";

}  // namespace

// The context, surface, mpv handle and render context are all temporary, and ok is set only once a
// render context could really be made.
GlScreen::ProbeResult GlScreen::Probe() {
    ProbeResult result;
    QOpenGLContext context;
    if (!context.create()) {
        result.why = QStringLiteral("no OpenGL context can be made");
        return result;
    }
    // An offscreen surface in the context's format lets the context be made current without any
    // window.
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        result.why = QStringLiteral("the OpenGL context cannot be used");
        return result;
    }
    result.renderer =
        QString::fromLatin1(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    result.software = SoftwareRasteriser(result.renderer);
    mpv_handle* mpv = mpv_create();
    if (mpv) {
        mpv_set_option_string(mpv, "vo", "libmpv");
        mpv_set_option_string(mpv, "config", "no");
        mpv_set_option_string(mpv, "terminal", "no");
        if (mpv_initialize(mpv) >= 0) {
            if (mpv_render_context* render = CreateRender(mpv, &result.why)) {
                mpv_render_context_free(render);
                result.ok = true;
            }
        } else {
            result.why = QStringLiteral("mpv could not be initialised");
        }
        mpv_terminate_destroy(mpv);
    }
    context.doneCurrent();
    return result;
}

GlScreen::GlScreen() : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {
    // Each deck knows its screen and index, so the update callback, which is given only the deck's
    // address, can reach taken(), and the log can name the deck.
    for (int i = 0; i < VideoOutput::kDecks; ++i) {
        decks_[i].owner = this;
        decks_[i].index = i;
    }
    setMinimumSize(QSize(64, 36));
    // Every swap is passed on to mpv through swapped().
    connect(this, &QOpenGLWindow::frameSwapped, this, &GlScreen::swapped);
}

GlScreen::~GlScreen() {
    detachAll();
}

// renderer_ is filled in initializeGL, so before the first show only "OpenGL" is reported.
QString GlScreen::describe() const {
    return QStringLiteral("OpenGL") + (renderer_.isEmpty() ? QString() : QStringLiteral(" on ") + renderer_);
}

bool GlScreen::attach(int deck, mpv_handle* mpv, QString* why) {
    Deck& d = decks_[deck];
    d.mpv = mpv;
    // Pictures decoded on the graphics card stay there, where this machine can (VIDORRA_HWDEC
    // names mpv's choice instead, for a machine whose decoder misbehaves).
    const QByteArray hwdec = qEnvironmentVariableIsSet("VIDORRA_HWDEC") ? qgetenv("VIDORRA_HWDEC") : "auto-safe";
    mpv_set_option_string(mpv, "hwdec", hwdec.constData());
    // The render context needs this window's OpenGL context: it is made with it.
    if (initialised_) {
        makeCurrent();
        const bool ok = createRender(d, why);
        doneCurrent();
        return ok;
    }
    // Not set up yet: initializeGL creates the render context later for every deck that has a
    // player but no render context.
    return true;
}

bool GlScreen::createRender(Deck& d, QString* why) {
    d.render = CreateRender(d.mpv, why);
    if (!d.render) return false;
    // The callback's context is &d, an element of decks_, so its address stays fixed for the life
    // of the screen.
    mpv_render_context_set_update_callback(
        d.render,
        [](void* ctx) {
            auto* deck = static_cast<Deck*>(ctx);
            // The atomic exchange lets only the first update through until taken() clears the
            // flag, so at most one call per deck waits in the queue.
            if (deck->posted.exchange(true)) return;
            QMetaObject::invokeMethod(
                deck->owner, [deck] { deck->owner->taken(*deck); }, Qt::QueuedConnection);
        },
        &d);
    return true;
}

void GlScreen::taken(Deck& d) {
    // Cleared first, so an update that arrives while this runs posts a new call.
    d.posted = false;
    // A call queued before detachAll finds no render context and does nothing.
    if (!d.render) return;
    // Only a new picture is worth a repaint: on a software rasteriser each one costs a frame's time.
    if (!(mpv_render_context_update(d.render) & MPV_RENDER_UPDATE_FRAME)) return;
    d.newFrame = true;
    // hasFrame counts only pictures of the current load: setLive clears it, and frames that arrive
    // while the deck is not live leave it false.
    if (d.live) d.hasFrame = true;
    update();
}

void GlScreen::detachAll() {
    bool current = false;
    for (Deck& d : decks_) {
        if (!d.render) continue;
        // The context is made current once, and only if it exists and there is a render context to
        // free.
        if (!current && context()) {
            makeCurrent();
            current = true;
        }
        mpv_render_context_set_update_callback(d.render, nullptr, nullptr);
        mpv_render_context_free(d.render);
        d.render = nullptr;
        d.fbo.reset();
    }
    program_.reset();
    if (current) doneCurrent();
}

void GlScreen::setLive(int deck, bool live) {
    Deck& d = decks_[deck];
    // True only when a picture on screen is being taken away: the deck was live, had a frame and
    // now goes dark.
    const bool wasShown = !live && d.live && d.hasFrame;
    d.live = live;
    // A newly live deck shows nothing until its first new picture, so the previous file's last
    // picture does not come back.
    d.hasFrame = false;
    d.fboCurrent = false;
    if (wasShown && initialised_ && isExposed()) {
        // A picture that goes (Stop, Stop All) goes from the screen now, not after what follows.
        makeCurrent();
        // Paints and swaps at once instead of waiting for update(); swapped() is called by hand so
        // that mpv also hears of this swap.
        paintGL();
        context()->swapBuffers(this);
        swapped();
        return;
    }
    update();
}

void GlScreen::setOpacity(int deck, double opacity) {
    if (layout_.layers[deck].opacity == opacity) return;
    layout_.layers[deck].opacity = opacity;
    update();
}

void GlScreen::setPlacement(int deck, const PlayerGeometry& geometry, bool mask) {
    layout_.layers[deck].geometry = geometry;
    layout_.layers[deck].mask = mask;
    // The framebuffer object's size or use may change, so the deck's picture is drawn into it
    // again.
    decks_[deck].fboCurrent = false;
    update();
}

void GlScreen::raiseDeck(int deck) {
    // order lists the decks bottom first, and paintGL blends them in that order, so the raised
    // deck is drawn last and lies on top.
    layout_.raise(deck);
    update();
}

void GlScreen::showOn(int screenIndex, bool windowed) {
    ShowOnScreen(*this, screenIndex, windowed, [this](const QPoint& at) { setPosition(at); });
}

void GlScreen::initializeGL() {
    initializeOpenGLFunctions();
    renderer_ = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment);
    program_->bindAttributeLocation("position", 0);
    program_->bindAttributeLocation("coordinate", 1);
    if (!program_->link()) VLog(QStringLiteral("the decks cannot be blended: ") + program_->log());
    initialised_ = true;
    // Decks attached before the first show get their render contexts here; a failure is logged,
    // and that deck has no render context, so paintGL skips it.
    for (Deck& d : decks_) {
        if (!d.mpv || d.render) continue;
        QString why;
        if (!createRender(d, &why)) VLog(QStringLiteral("deck %1: %2").arg(d.index).arg(why));
    }
    VLog(QStringLiteral("drawing with ") + describe());
}

void GlScreen::resetState() {
    // mpv leaves its own state behind; the blending below starts from a known one.
    if (context()->format().majorVersion() >= 3 || context()->isOpenGLES()) glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
}

void GlScreen::drawInto(Deck& d, unsigned fbo, QSize size, bool flip) {
    mpv_opengl_fbo target{static_cast<int>(fbo), size.width(), size.height(), 0};
    int flipY = flip ? 1 : 0;
    // 0 makes mpv render at once rather than wait for the picture's display time, so a paint does
    // not stall on video timing.
    int dontBlock = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &dontBlock},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(d.render, params);
    // Marks the deck so that swapped() reports the next swap to it.
    d.rendered = true;
}

void GlScreen::blend(int deck, const QRect& target, const QRect& clip) {
    Deck& d = decks_[deck];
    const qreal ratio = devicePixelRatio();
    const int windowHeight = static_cast<int>(height() * ratio);
    // Turns Qt's top-down logical rectangle into OpenGL's bottom-up device pixels: in a window
    // 1080 high at ratio 1, y 100 with height 200 becomes GL y 1080 - 300 = 780.
    const auto gl = [&](const QRect& r) {
        return QRect(static_cast<int>(r.x() * ratio), windowHeight - static_cast<int>((r.y() + r.height()) * ratio),
                     static_cast<int>(r.width() * ratio), static_cast<int>(r.height() * ratio));
    };
    const QRect t = gl(target);
    glViewport(t.x(), t.y(), t.width(), t.height());
    // A masked deck fills the whole window as its target but shows only inside clip, which the
    // scissor cuts.
    if (clip != target) {
        const QRect c = gl(clip);
        glEnable(GL_SCISSOR_TEST);
        glScissor(c.x(), c.y(), c.width(), c.height());
    }
    // The framebuffer holds the picture's top row first: the window's top samples it.
    static const GLfloat position[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    static const GLfloat coordinate[] = {0, 0, 1, 0, 0, 1, 1, 1};
    program_->bind();
    program_->setUniformValue("picture", 0);
    // The cap keeps the shader's premultiplied colour from getting brighter than the picture.
    program_->setUniformValue("opacity", static_cast<GLfloat>(std::min(1.0, layout_.layers[deck].opacity)));
    program_->enableAttributeArray(0);
    program_->enableAttributeArray(1);
    program_->setAttributeArray(0, GL_FLOAT, position, 2);
    program_->setAttributeArray(1, GL_FLOAT, coordinate, 2);
    glBindTexture(GL_TEXTURE_2D, d.fbo->texture());
    glEnable(GL_BLEND);
    // The shader has already multiplied the colour by the opacity a, so this gives picture * a +
    // below * (1 - a); at a = 0.25 that is a quarter picture and three quarters of what lies
    // below.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
    program_->disableAttributeArray(0);
    program_->disableAttributeArray(1);
    program_->release();
    // Switched off so the next deck, or mpv, does not inherit the clip.
    glDisable(GL_SCISSOR_TEST);
}

void GlScreen::paintGL() {
    static const bool trace = qEnvironmentVariableIsSet("VIDORRA_TRACE");
    QElapsedTimer took;
    if (trace) took.start();
    for (Deck& d : decks_) {
        if (!d.render) continue;
        // Polled here as well, because a paint can come from a resize or a layout change and not
        // only from taken().
        if (mpv_render_context_update(d.render) & MPV_RENDER_UPDATE_FRAME) {
            d.newFrame = true;
            if (d.live) d.hasFrame = true;
        }
    }
    const QSize window = size();
    const qreal ratio = devicePixelRatio();
    const QSize pixels(static_cast<int>(window.width() * ratio), static_cast<int>(window.height() * ratio));
    std::vector<int> visible;
    // Collected bottom first; a deck counts only when it has a render context, is live, has a
    // frame of this load and has opacity above 0.
    for (int deck : layout_.order) {
        const Deck& d = decks_[deck];
        if (d.render && d.live && d.hasFrame && layout_.layers[deck].opacity > 0.0) visible.push_back(deck);
    }
    // Example: a single deck at opacity 1, unmasked, placed at 0,0 with 100 by 100 percent gives
    // exactly the window's rectangle, so mpv draws straight into the window.
    const bool direct = visible.size() == 1 && layout_.layers[visible[0]].opacity >= 1.0 &&
                        !layout_.layers[visible[0]].mask &&
                        layout_.rect(visible[0], window) == QRect(QPoint(0, 0), window);
    if (direct) {
        // One picture over the whole window: mpv draws it there itself, black bars and all.
        Deck& d = decks_[visible[0]];
        // Flipped for the window's bottom-up rows; the framebuffer-object path renders unflipped
        // and turns the picture upright through blend()'s texture coordinates.
        drawInto(d, defaultFramebufferObject(), pixels, true);
        d.fboCurrent = false;
        resetState();
    } else {
        resetState();
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        glViewport(0, 0, pixels.width(), pixels.height());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int deck : visible) {
            Deck& d = decks_[deck];
            // At least 16 by 16 logical pixels, then scaled to device pixels: a width of 10
            // percent of 1920 at ratio 2 gives 192 * 2 = 384.
            const QSize frame = layout_.frameSize(deck, window).expandedTo(QSize(16, 16)) * ratio;
            if (!d.fbo || d.fbo->size() != frame) {
                d.fbo = std::make_unique<QOpenGLFramebufferObject>(frame);
                d.fboCurrent = false;
            }
            // Redrawn only for a new picture or a stale object; otherwise the kept picture is
            // blended again, as when only the opacity changes.
            if (d.newFrame || !d.fboCurrent) {
                drawInto(d, d.fbo->handle(), frame, false);
                d.fboCurrent = true;
                resetState();
                // mpv leaves its own framebuffer bound, so the window's is bound back before
                // blending.
                glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
            }
            const QRect r = layout_.rect(deck, window);
            // Masked: the picture spans the window and only r shows; unmasked: it is scaled into r
            // itself.
            if (layout_.layers[deck].mask)
                blend(deck, QRect(QPoint(0, 0), window), r);
            else
                blend(deck, r, r);
        }
    }
    for (int deck = 0; deck < VideoOutput::kDecks; ++deck) {
        Deck& d = decks_[deck];
        const bool shownNow = std::find(visible.begin(), visible.end(), deck) != visible.end();
        if (d.newFrame && shownNow) ++d.shown;
        if (d.newFrame && !shownNow && d.render) {
            // mpv waits for its pictures to be taken (a file loaded paused is ready only once its
            // first one was): a hidden deck's are taken without drawing, and drawn when it shows.
            int skip = 1;
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            mpv_render_context_render(d.render, params);
            d.rendered = true;
            // The framebuffer object now lacks the deck's latest picture, so it is redrawn when
            // the deck shows again.
            d.fboCurrent = false;
        }
        d.newFrame = false;
    }
    if (trace) VLog(QStringLiteral("trace painted %1 decks in %2 ms").arg(visible.size()).arg(took.elapsed()));
}

void GlScreen::swapped() {
    for (Deck& d : decks_) {
        // Each deck that rendered or skipped a picture since the last swap reports this swap once.
        if (!d.rendered || !d.render) continue;
        d.rendered = false;
        mpv_render_context_report_swap(d.render);
    }
}

}  // namespace vidorra
