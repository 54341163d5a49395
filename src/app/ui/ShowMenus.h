#pragma once
// The Options menu entries that drive the show: run mode, the Play key, play-button sync, the
// Stream Deck file, the web remote, the MIDI ports, the cue checks and the action reminder. Each
// entry forwards to the core; the check marks are refreshed from the core's state.
//
// Threads: main thread only.
#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace nv {

class MainShow;

class ShowMenus : public QObject {
  public:
    ShowMenus(MainShow& show, QMenu* options, QWidget* parent);

    // Puts the check marks where the core's state says.
    void Refresh();

  private:
    void AddRunModes(QMenu* options);
    void AddPlayKey(QMenu* options);
    void AddSync(QMenu* options);
    void AddStreamDeck(QMenu* options);
    void AddWebRemote(QMenu* options);
    void AddLevels(QMenu* options);
    void AddMidi(QMenu* options);
    // Lists the ports as they are now, "None" first, the chosen one checked.
    void FillMidiMenu(QMenu* menu, bool input);

    MainShow& show_;
    QActionGroup* runModes_ = nullptr;
    QAction* enter_ = nullptr;
    QAction* space_ = nullptr;
    QAction* pageDown_ = nullptr;
    QMenu* playKeyMenu_ = nullptr;
    QMenu* syncMenu_ = nullptr;
    QActionGroup* sync_ = nullptr;
    QMenu* streamDeckMenu_ = nullptr;
    QActionGroup* streamDeck_ = nullptr;
    QAction* webRemote_ = nullptr;
    QWidget* parent_ = nullptr;
    QAction* reminder_ = nullptr;
    QAction* goGuard_ = nullptr;
    QActionGroup* curve_ = nullptr;
    QActionGroup* master_ = nullptr;
};

}  // namespace nv
