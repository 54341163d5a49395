#pragma once
// The video players in the program's life: at start-up the link reads its settings and plugs
// the video cues into the show control; once the window is shown the six servers open; a loaded
// show that holds video cues starts (or resets) its local players; a different show and the
// program's exit close them and stop the network players. The same show read again (the cue
// editor's save, a reload) keeps its players as they are.
//
// A player this program started that ends without being told to is started again at once (a
// player that keeps dying right after its start is started again less and less often); the
// video cues give it the prepared cue's file when it connects. A main player that stops pinging
// is ended and started again the same way. Each of these is one notice to the operator (and one
// line in the log); none of them waits for anybody.
//
// Threads: main thread only.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

#include "app/core/ShowParticipant.h"
#include "cuelist/CueList.h"

namespace nv {

namespace video {
class VideoLink;
class VideoShow;
class PlayerPrograms;
enum class Player;
}  // namespace video

class VideoControl : public ShowParticipant, private CueLoadObserver {
  public:
    // How long a closed player may take to go away before a new one is started.
    static constexpr int kPlayerGoneMs = 3000;
    // A player that ends is started again at once; when it ends again within this time of its
    // start, and again, the next start waits 1 s, 2 s, 4 s … (at most kLongestRestartWaitMs).
    static constexpr int kSteadyRunMs = 10000;
    static constexpr int kLongestRestartWaitMs = 30000;

    VideoControl();
    ~VideoControl() override;

    void Created(MainShow& show) override;
    void DeferredStartup(MainShow& show) override;
    void CloseRequested(MainShow& show) override;

    // Null until the program is created.
    video::VideoLink* Link() { return link_.get(); }
    // The video cues' state and players; null until the program is created.
    video::VideoShow* Videos() { return video_.get(); }

    // The operator's "Reset Main Video" / "Reset Second Video" (and the text command
    // "resetvideo 1|2"): the player is closed, its server opened again and the player started
    // anew. Nothing waits for the old player to go.
    void ResetPlayer(bool main);
    // The screens changed: the players put their windows back on their screens.
    void DisplayChanged(int screens);

  private:
    struct PlayerLife {
        bool closing = false;     // told to close: its end is expected
        bool startAfter = false;  // a new one starts when it has gone
        int quickEnds = 0;        // ends soon after a start, one after the other
        QElapsedTimer started;
        QTimer restart;  // the next start after an unexpected end
        QTimer gone;     // one told to close that does not go is ended
    };
    void CueFileOpening() override;
    void CueLoadFinished() override;
    void ClosePlayers();
    void StartOrReset(bool main);
    void StartPlayer(video::Player p);
    void PlayerExited(video::Player p, const QString& how);
    void Watchdog();
    PlayerLife& Life(video::Player p);

    MainShow* show_ = nullptr;
    std::unique_ptr<video::VideoLink> link_;
    std::unique_ptr<video::VideoShow> video_;
    std::unique_ptr<video::PlayerPrograms> programs_;
    std::array<PlayerLife, 2> lives_;
    bool inUse_ = false;
    bool closedPlayers_ = false;
    // The show loaded before the load under way, and whether its players are to be closed.
    QString showBefore_;
    bool closeAfterLoad_ = false;
};

}  // namespace nv
