#pragma once
// Where the decks are shown, and how their pictures get there. MpvVideoOutput owns the decks'
// mpv players and hands each to the screen, which makes it draw through mpv's render API and
// composes the decks by their DeckLayout: black, each deck's latest picture at its place and
// opacity, the deck raised last on top. A deck that is not live (nothing loaded) shows nothing.
//
// Two screens: GlScreen (OpenGL: mpv draws on the graphics card, hardware decoding where the
// machine has it, and the decks are composed there) and SoftwareScreen (mpv's software renderer
// into images a widget paints), for machines without OpenGL.
//
// Threads: main thread. mpv calls its update callbacks on its own threads; screens only post a
// call to the main thread from there.
#include <QString>
#include <QtGlobal>

#include "vidorra/PlayerCommand.h"

struct mpv_handle;

namespace vidorra {

class DeckScreen {
  public:
    virtual ~DeckScreen() = default;

    // Makes the deck's player draw on this screen; false (and why) when it cannot.
    virtual bool attach(int deck, mpv_handle* mpv, QString* why) = 0;
    // Frees every render context; called before the players go.
    virtual void detachAll() = 0;
    // A file is (being) loaded on the deck: its pictures show from now on. False: nothing shows.
    virtual void setLive(int deck, bool live) = 0;
    virtual void setOpacity(int deck, double opacity) = 0;
    virtual void setPlacement(int deck, const PlayerGeometry& geometry, bool mask) = 0;
    virtual void raiseDeck(int deck) = 0;
    // Fills the chosen screen (or shows a window when `windowed`).
    virtual void showOn(int screen, bool windowed) = 0;
    virtual void setTitle(const QString& title) = 0;
    // What draws, for the log.
    virtual QString describe() const = 0;
    // New pictures of the deck that reached the window so far.
    virtual quint64 shownFrames(int deck) const = 0;
};

}  // namespace vidorra
