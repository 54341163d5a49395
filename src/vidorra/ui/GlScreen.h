#pragma once
// The OpenGL screen: each deck's mpv draws through mpv's OpenGL render API, with hardware
// decoding where the machine has it ("auto-safe"), and the decks are composed on the graphics
// card. The common case (one deck on screen, full size, full opacity) is drawn by mpv straight
// into the window; otherwise each visible deck is drawn into a framebuffer of its own size and
// the decks are blended over black at their places.
//
// A window repaints when mpv has a new picture for a visible deck or the layout changed; mpv is
// told of each swap, so it can time its pictures. Drawing never waits for a picture's display
// time: the main thread also serves the link and the fades.
//
// Probe() tells, before any window exists, whether this machine gives mpv an OpenGL context.
//
// Threads: main thread (the GL context lives there). mpv's update callbacks only post to it.
#include <QOpenGLExtraFunctions>
#include <QOpenGLWindow>
#include <array>
#include <atomic>
#include <memory>

#include "vidorra/ui/DeckLayout.h"
#include "vidorra/ui/DeckScreen.h"

struct mpv_render_context;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace vidorra {

class GlScreen : public QOpenGLWindow, public DeckScreen, protected QOpenGLExtraFunctions {
    Q_OBJECT
  public:
    struct ProbeResult {
        bool ok = false;
        QString renderer;  // GL_RENDERER
        bool software = false;  // a software rasteriser (llvmpipe, softpipe, swrast)
        QString why;
    };
    // Whether an OpenGL context can be made here and mpv can draw with it.
    static ProbeResult Probe();

    GlScreen();
    ~GlScreen() override;

    bool attach(int deck, mpv_handle* mpv, QString* why) override;
    void detachAll() override;
    void setLive(int deck, bool live) override;
    void setOpacity(int deck, double opacity) override;
    void setPlacement(int deck, const PlayerGeometry& geometry, bool mask) override;
    void raiseDeck(int deck) override;
    void showOn(int screen, bool windowed) override;
    void setTitle(const QString& title) override { setTitle_(title); }
    QString describe() const override;
    quint64 shownFrames(int deck) const override { return decks_[deck].shown; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    struct Deck {
        GlScreen* owner = nullptr;
        int index = 0;
        mpv_handle* mpv = nullptr;
        mpv_render_context* render = nullptr;
        std::atomic<bool> posted{false};
        bool live = false;
        bool hasFrame = false;   // mpv has given it a picture since it went live
        bool newFrame = false;   // one not drawn yet
        bool rendered = false;   // drawn during this paint (mpv is told of the swap)
        std::unique_ptr<QOpenGLFramebufferObject> fbo;
        bool fboCurrent = false;  // the framebuffer holds the latest picture
        quint64 shown = 0;
    };
    void setTitle_(const QString& title) { QOpenGLWindow::setTitle(title); }
    bool createRender(Deck& d, QString* why);
    // mpv's update callback, on the main thread.
    void taken(Deck& d);
    void drawInto(Deck& d, unsigned fbo, QSize size, bool flip);
    void blend(int deck, const QRect& target, const QRect& clip);
    void resetState();
    void swapped();

    DeckLayout layout_;
    std::array<Deck, VideoOutput::kDecks> decks_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    bool initialised_ = false;
    QString renderer_;
};

}  // namespace vidorra
