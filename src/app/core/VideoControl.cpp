#include "app/core/VideoControl.h"

#include "app/core/MainShow.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"
#include "video/PlayerPrograms.h"
#include "video/VideoLink.h"
#include "video/VideoShow.h"

namespace nv {

using video::Player;

namespace {
constexpr int kCloseSettleMs = 100;
}

VideoControl::VideoControl() = default;

VideoControl::~VideoControl() {
    if (show_) show_->Cues().RemoveObserver(this);
    video_.reset();
}

void VideoControl::Created(MainShow& show) {
    show_ = &show;
    const MainSettings& o = show.Options();
    video::VideoLinkSettings settings;
    if (o.videoPort == QLatin1String("WINDOWS"))
        Log(QStringLiteral(
            "VideoPort \"Windows\" has no meaning on this system: the main video player is served "
            "over the network, as with \"NET\""));
    settings.mainServer = o.videoPort == QLatin1String("NET") || o.videoPort == QLatin1String("WINDOWS");
    settings.secondServer = o.secondVideo == QLatin1String("NET");
    settings.netPort = o.netPort;
    settings.netVideo = o.netVideo;

    link_ = std::make_unique<video::VideoLink>(show.Operator(), settings,
                                               std::make_unique<video::QtOneShotTimer>());
    video_ = std::make_unique<video::VideoShow>(show.Show(), *link_);
    video_->Install(&show.Levels());
    programs_ = std::make_unique<video::PlayerPrograms>(show.Paths().programFolder);
    link_->onWatchdog = [this] { Watchdog(); };
    show.Cues().AddObserver(this);
}

void VideoControl::DeferredStartup(MainShow&) {
    link_->OpenServers();
}

void VideoControl::Watchdog() {
    if (show_ && show_->Closing) return;
    if (!programs_->SendLocal(Player::Main, QStringLiteral("reset")))
        show_->Operator().ShowError(QStringLiteral("Video Player"),
                                    QStringLiteral("Video Player NOT found!"));
}

void VideoControl::ClosePlayers() {
    link_->StopWatchdog();
    for (Player p : {Player::Secondary, Player::Main}) {
        if (link_->Connected(p))
            link_->Send(p, QStringLiteral("close"));
        else if (programs_->StartedPid(p) != 0)
            // Started here but not (yet, or no longer) connected: it must not outlive its show.
            programs_->SendLocal(p, QStringLiteral("close"));
    }
    Delay(kCloseSettleMs);
    link_->SendNetVideo(QStringLiteral("stop"), 15, true);
    closedPlayers_ = true;
}

void VideoControl::CueFileOpening() {
    link_->StopWatchdog();
    if (!inUse_) return;
    ClosePlayers();
}

void VideoControl::ResetPlayer(bool main) {
    if (!link_ || !programs_ || !show_) return;
    const Player p = main ? Player::Main : Player::Secondary;
    link_->Resetting = true;
    if (main)
        link_->SendHostMsg(QStringLiteral("close"));
    else
        link_->SendSlaveMsg(QStringLiteral("close"));
    programs_->SendLocal(p, QStringLiteral("close"));
    show_->Operator().MessageDlg(
        {main ? QStringLiteral("Video Player Reset") : QStringLiteral("Secondary Player Reset"),
         main ? QStringLiteral("Video player is being Reset.")
              : QStringLiteral("Secondary Video player is being Reset."),
         MsgKind::Information, mbOK, mbOK});
    Delay(100);
    link_->ReopenServer(p);
    programs_->Start(p);
    link_->Resetting = false;
}

void VideoControl::DisplayChanged(int screens) {
    if (!programs_ || screens > 2) return;
    for (Player p : {Player::Main, Player::Secondary})
        if (programs_->Exists(p)) programs_->SendLocal(p, QStringLiteral("restore"));
}

void VideoControl::StartOrReset(bool main) {
    const Player p = main ? Player::Main : Player::Secondary;
    if (closedPlayers_) {
        // A player told to close may still be on its way out: it must not take the reset meant
        // for the new show.
        DelayUntil([&] { return !programs_->Exists(p); }, kPlayerGoneMs, 50);
    }
    if (programs_->Exists(p))
        programs_->SendLocal(p, QStringLiteral("reset"));
    else
        programs_->Start(p);
}

void VideoControl::CueLoadFinished() {
    if (!show_) return;
    // A new show starts with idle players and no rows of the old one.
    video_->Reset();
    const CueList& cues = show_->Cues();
    if (cues.NeedsMainVideo) StartOrReset(true);
    if (cues.NeedsSecondVideo && link_ && show_->Options().secondVideo == QLatin1String("NET"))
        StartOrReset(false);
    if (cues.NeedsMainVideo || cues.NeedsSecondVideo) inUse_ = true;
    closedPlayers_ = false;
}

void VideoControl::CloseRequested(MainShow& show) {
    if (!link_) return;
    video_->Uninstall();
    link_->ShuttingDown = true;
    if (inUse_ || link_->MainConnected() || link_->SecondConnected()) ClosePlayers();
    link_->CloseServers();
}

}  // namespace nv
