#include "app/core/VideoControl.h"

#include <algorithm>

#include "app/core/MainShow.h"
#include "show/ShowControl.h"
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

QString Name(Player p) {
    return p == Player::Main ? QStringLiteral("Main") : QStringLiteral("Secondary");
}
}  // namespace

VideoControl::VideoControl() {
    for (PlayerLife& life : lives_) {
        life.restart.setSingleShot(true);
        life.gone.setSingleShot(true);
    }
}

VideoControl::~VideoControl() {
    if (show_) show_->Cues().RemoveObserver(this);
    for (PlayerLife& life : lives_) {
        life.restart.stop();
        life.gone.stop();
    }
    if (programs_) programs_->onExited = nullptr;
    video_.reset();
}

VideoControl::PlayerLife& VideoControl::Life(Player p) {
    return lives_[p == Player::Main ? 0 : 1];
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
    programs_->onExited = [this](Player p, const QString& how) { PlayerExited(p, how); };
    link_->onWatchdog = [this] { Watchdog(); };
    // The end of a player this program runs is told once, by its restart.
    link_->quietDisconnect = [this](Player p) { return programs_->Running(p) || Life(p).restart.isActive(); };
    for (Player p : {Player::Main, Player::Secondary}) {
        PlayerLife& life = Life(p);
        QObject::connect(&life.restart, &QTimer::timeout, [this, p] {
            if (show_ && !show_->Closing && !programs_->Running(p)) StartPlayer(p);
        });
        QObject::connect(&life.gone, &QTimer::timeout, [this, p] {
            if (!programs_->Running(p)) return;
            Log(QStringLiteral("%1 video player did not close within %2 ms: it is ended").arg(Name(p)).arg(kPlayerGoneMs));
            programs_->Kill(p);
        });
    }
    show.Show().Hooks().videoReset = [this](int player) {
        if (player != 1 && player != 2) return false;
        ResetPlayer(player == 1);
        return true;
    };
    show.Cues().AddObserver(this);
}

void VideoControl::DeferredStartup(MainShow&) {
    link_->OpenServers();
}

void VideoControl::StartPlayer(Player p) {
    PlayerLife& life = Life(p);
    life.closing = false;
    life.startAfter = false;
    life.started.start();
    if (!programs_->Start(p))
        show_->Operator().Notice(video::VideoLink::kNoticeKind,
                                 QStringLiteral("%1 video player could not be started (%2).")
                                     .arg(Name(p), programs_->ProgramPath(p)),
                                 NoticeLevel::Error);
}

void VideoControl::PlayerExited(Player p, const QString& how) {
    if (!show_ || show_->Closing || link_->ShuttingDown) return;
    PlayerLife& life = Life(p);
    life.gone.stop();
    if (life.startAfter) {
        // Closed for a reset or a new show: the new one comes now.
        StartPlayer(p);
        return;
    }
    if (life.closing) {
        life.closing = false;
        return;
    }
    const bool quick = life.started.isValid() && life.started.elapsed() < kSteadyRunMs;
    life.quickEnds = quick ? life.quickEnds + 1 : 0;
    // Once at once; a player that keeps dying right after its start waits longer each time.
    const int wait = life.quickEnds <= 1
                         ? 0
                         : std::min(kLongestRestartWaitMs, 1000 << std::min(life.quickEnds - 2, 15));
    show_->Operator().Notice(
        video::VideoLink::kNoticeKind,
        QStringLiteral("%1 Video player (pid %2) ended (%3): it is started again%4 and gets the prepared cue.")
            .arg(Name(p))
            .arg(programs_->StartedPid(p))
            .arg(how, wait ? QStringLiteral(" in %1 s").arg(wait / 1000) : QString()),
        NoticeLevel::Warning);
    life.restart.start(wait);
}

void VideoControl::Watchdog() {
    if (!show_ || show_->Closing) return;
    if (programs_->Running(Player::Main)) {
        // It is there but does not answer: a hung player is ended and started again.
        show_->Operator().Notice(video::VideoLink::kNoticeKind,
                                 QStringLiteral("Main Video player sent no ping for 45 s: it is ended and started "
                                                "again."),
                                 NoticeLevel::Warning);
        link_->Server(Player::Main).DropPlayer();
        programs_->Kill(Player::Main);
        return;
    }
    if (!programs_->SendLocal(Player::Main, QStringLiteral("reset")))
        show_->Operator().Notice(video::VideoLink::kNoticeKind, QStringLiteral("Video Player NOT found!"),
                                 NoticeLevel::Warning);
}

void VideoControl::ClosePlayers() {
    link_->StopWatchdog();
    for (Player p : {Player::Secondary, Player::Main}) {
        const bool ours = programs_->Running(p);
        Life(p).restart.stop();
        if (ours) {
            Life(p).closing = true;
            Life(p).gone.start(kPlayerGoneMs);
        }
        if (link_->Connected(p))
            link_->Send(p, QStringLiteral("close"));
        else if (ours)
            // Started here but not (yet, or no longer) connected: it must not outlive its show.
            programs_->SendLocal(p, QStringLiteral("close"));
    }
    Delay(kCloseSettleMs);
    link_->SendNetVideo(QStringLiteral("stop"), 15, true);
    closedPlayers_ = true;
}

void VideoControl::CueFileOpening() {
    // Which show this was is known here; whether the new one is the same only once it is read.
    showBefore_ = show_ ? show_->Cues().CueFileName : QString();
    closeAfterLoad_ = inUse_;
}

void VideoControl::ResetPlayer(bool main) {
    if (!link_ || !programs_ || !show_) return;
    const Player p = main ? Player::Main : Player::Secondary;
    PlayerLife& life = Life(p);
    life.restart.stop();
    life.quickEnds = 0;
    link_->Resetting = true;
    if (link_->Connected(p)) link_->Send(p, QStringLiteral("close"));
    programs_->SendLocal(p, QStringLiteral("close"));
    show_->Operator().Notice(video::VideoLink::kNoticeKind,
                             main ? QStringLiteral("Video player is being Reset.")
                                  : QStringLiteral("Secondary Video player is being Reset."),
                             NoticeLevel::Info);
    link_->ReopenServer(p);
    link_->Resetting = false;
    if (programs_->Running(p)) {
        // The new one starts when the old one has gone (ended, if it does not go by itself).
        life.startAfter = true;
        life.gone.start(kPlayerGoneMs);
        return;
    }
    // A player this program did not start is given a moment to close.
    life.restart.start(kCloseSettleMs);
}

void VideoControl::DisplayChanged(int screens) {
    if (!programs_ || screens > 2) return;
    for (Player p : {Player::Main, Player::Secondary})
        if (programs_->Exists(p)) programs_->SendLocal(p, QStringLiteral("restore"));
}

void VideoControl::StartOrReset(bool main) {
    const Player p = main ? Player::Main : Player::Secondary;
    PlayerLife& life = Life(p);
    if (programs_->Running(p)) {
        if (life.closing) {
            // Told to close with the show before: the new show's player comes when it has gone.
            life.closing = false;
            life.startAfter = true;
        } else if (link_->Connected(p)) {
            link_->Send(p, QStringLiteral("reset"));
        } else {
            programs_->SendLocal(p, QStringLiteral("reset"));
        }
        return;
    }
    if (closedPlayers_) {
        // A player told to close may still be on its way out: it must not take the reset meant
        // for the new show.
        DelayUntil([&] { return !programs_->Exists(p); }, kPlayerGoneMs, 50);
    }
    if (programs_->Exists(p))
        programs_->SendLocal(p, QStringLiteral("reset"));
    else
        StartPlayer(p);
}

void VideoControl::CueLoadFinished() {
    if (!show_) return;
    const CueList& cues = show_->Cues();
    const bool sameShow = !showBefore_.isEmpty() && cues.CueFileName == showBefore_;
    showBefore_.clear();
    // The show's rows may have moved: the video cues start from nothing either way.
    video_->Reset();
    const bool secondWanted =
        cues.NeedsSecondVideo && link_ && show_->Options().secondVideo == QLatin1String("NET");
    if (sameShow) {
        // The players go on as they are; one the show now needs for the first time is started.
        closeAfterLoad_ = false;
        for (Player p : {Player::Main, Player::Secondary}) {
            const bool wanted = p == Player::Main ? cues.NeedsMainVideo : secondWanted;
            if (wanted && !programs_->Running(p) && !link_->Connected(p) && !Life(p).restart.isActive())
                StartOrReset(p == Player::Main);
        }
    } else {
        if (closeAfterLoad_) ClosePlayers();
        closeAfterLoad_ = false;
        if (cues.NeedsMainVideo) StartOrReset(true);
        if (secondWanted) StartOrReset(false);
    }
    if (cues.NeedsMainVideo || cues.NeedsSecondVideo) inUse_ = true;
    closedPlayers_ = false;
}

void VideoControl::CloseRequested(MainShow& show) {
    if (!link_) return;
    for (PlayerLife& life : lives_)
        life.restart.stop();
    video_->Uninstall();
    link_->ShuttingDown = true;
    if (inUse_ || link_->MainConnected() || link_->SecondConnected()) ClosePlayers();
    link_->CloseServers();
}

}  // namespace nv
