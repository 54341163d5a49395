#pragma once
// The video players in the program's life: at start-up the link reads its settings and plugs
// the video cues into the show control; once the window is shown the six servers open; a loaded
// show that holds video cues starts (or resets) its local players; a new show and the program's
// exit close them and stop the network players.
//
// Threads: main thread only. Closing and starting players wait briefly with events running.
#include <memory>

#include "app/core/ShowParticipant.h"
#include "cuelist/CueList.h"

namespace nv {

namespace video {
class VideoLink;
class VideoShow;
class PlayerPrograms;
}  // namespace video

class VideoControl : public ShowParticipant, private CueLoadObserver {
  public:
    // How long a closed player may take to go away before a new one is started.
    static constexpr int kPlayerGoneMs = 3000;

    VideoControl();
    ~VideoControl() override;

    void Created(MainShow& show) override;
    void DeferredStartup(MainShow& show) override;
    void CloseRequested(MainShow& show) override;

    // Null until the program is created.
    video::VideoLink* Link() { return link_.get(); }
    // The video cues' state and players; null until the program is created.
    video::VideoShow* Videos() { return video_.get(); }

    // The operator's "Reset Main Video" / "Reset Second Video": the player is closed, its server
    // opened again and the player started anew.
    void ResetPlayer(bool main);
    // The screens changed: the players put their windows back on their screens.
    void DisplayChanged(int screens);

  private:
    void CueFileOpening() override;
    void CueLoadFinished() override;
    void ClosePlayers();
    void StartOrReset(bool main);
    void Watchdog();

    MainShow* show_ = nullptr;
    std::unique_ptr<video::VideoLink> link_;
    std::unique_ptr<video::VideoShow> video_;
    std::unique_ptr<video::PlayerPrograms> programs_;
    bool inUse_ = false;
    bool closedPlayers_ = false;
};

}  // namespace nv
