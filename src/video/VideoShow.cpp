/*
 * Ties one VideoState to the cue side (VideoCues) and the reply side (VideoReplies), both built
 * over the same show control and link. Install points the link's, the replies', the show's and the
 * faders' hooks at them; Uninstall clears those same hooks. The destructor calls Uninstall, so
 * none of the lambdas holding this stays reachable after destruction. Reset replaces the state and
 * clears the previous rows, with the hooks left in place.
 */
#include "video/VideoShow.h"

#include "show/LevelFaders.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"

namespace nv::video {

VideoShow::VideoShow(ShowControl& show, VideoLink& link, VideoCueTiming timing)
    : show_(show), link_(link), cues_(show, link, state_, timing), replies_(show, link, state_) {}

VideoShow::~VideoShow() {
    Uninstall();
}

void VideoShow::Install(LevelFaders* faders) {
    ShowControl& sc = show_;
    link_.handler = &replies_;
    // A current kind of "5" sends SendMsg to the secondary player.
    link_.secondaryPrepared = [&sc] { return sc.State().CurrentKind == QLatin1String("5"); };
    link_.selectedRow = [&sc] { return sc.CurrentRow(); };
    link_.netRowFinished = [&sc](int row) { sc.ColourRow(row, ShowColour::NetworkVideoDone); };
    link_.localConnected = [this](Player p) { cues_.PlayerConnected(p); };
    link_.localDisconnected = [this](Player p) { cues_.PlayerDisconnected(p); };
    replies_.onOpen = [this](Player p) { cues_.Opened(p); };
    replies_.onError = [this](Player p, const QString& why) { cues_.OpenFailed(p, why); };
    replies_.onNetOpen = [this] { cues_.NetOpened(); };
    replies_.onNetError = [this](const QString& why) { cues_.NetOpenFailed(why); };

    ShowHooks& hooks = sc.Hooks();
    hooks.videoParse = [this](int row) { cues_.ParseDVD(row); };
    hooks.videoSelected = [this](int row) { cues_.Selected(row); };
    hooks.videoPlayerPaused = [this, &sc](int row) {
        // The row's Kind cell picks the player through PlayerOfKind, and that player's paused flag
        // is the answer.
        return state_.Of(VideoCues::PlayerOfKind(sc.Cell(CueCol::Kind, row).trimmed())).paused;
    };
    hooks.videoGo = [this](int row) { cues_.Fire(row); };
    hooks.videoCommand = [this](int row, const QString& command) { cues_.Command(row, command); };
    hooks.videoMove = [this](bool forward) { cues_.Move(forward); };
    hooks.videoRaw = [this](const QString& command) { cues_.SendToCue(command); };
    faders_ = faders;
    // A null faders pointer leaves fader commands unwired.
    if (faders_)
        faders_->onVideoCommand = [this](VideoPlayerTarget target, const QString& command) {
            // Ended like every other command: a fader moving sends many, which must not run
            // together into one record.
            link_.SendNetCmd(command + QChar(0x1E), target == VideoPlayerTarget::Main
                                                        ? VideoLink::kMainChannel
                                                        : VideoLink::kSecondChannel);
        };
}

void VideoShow::Uninstall() {
    ShowHooks& hooks = show_.Hooks();
    hooks.videoParse = nullptr;
    hooks.videoSelected = nullptr;
    hooks.videoPlayerPaused = nullptr;
    hooks.videoGo = nullptr;
    hooks.videoCommand = nullptr;
    hooks.videoMove = nullptr;
    hooks.videoRaw = nullptr;
    if (faders_) faders_->onVideoCommand = nullptr;
    faders_ = nullptr;
    // Cleared only if it still points here, so a handler installed since then is kept.
    if (link_.handler == &replies_) link_.handler = nullptr;
    link_.secondaryPrepared = nullptr;
    link_.selectedRow = nullptr;
    link_.netRowFinished = nullptr;
    link_.localConnected = nullptr;
    link_.localDisconnected = nullptr;
    replies_.onOpen = nullptr;
    replies_.onError = nullptr;
    replies_.onNetOpen = nullptr;
    replies_.onNetError = nullptr;
}

void VideoShow::Reset() {
    // The whole per-player state goes back to its defaults before the cue side resets.
    state_ = VideoState{};
    cues_.Reset();
    // -1 means no previous row for either player.
    show_.State().MainVideoPrevRow = show_.State().SecondVideoPrevRow = -1;
}

}  // namespace nv::video
