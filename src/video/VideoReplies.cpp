/*
 * Turns each reply text of the players into changes to the show. An integer text is a position
 * report and goes to Location, which updates the position cell, fires time-line triggers and the
 * automatic fade, and pauses the player at its pause points. Any other text is matched by prefix
 * in a fixed order. Local replies use that player's VideoPlayerState; network replies use the row
 * the link recorded for that player. Effects go out through the show control (colours, grid text,
 * advancing), through the link (pause, stop, watchdog) and through the onOpen, onError, onNetOpen
 * and onNetError callbacks.
 */
#include "video/VideoReplies.h"

#include <exception>

#include "show/FileKinds.h"
#include "show/RunTimer.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv::video {

namespace {
// Trims before parsing: " 120 " gives 120 and true, while "done" gives false and leaves value at
// 0.
bool Integer(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}
}  // namespace

VideoReplies::VideoReplies(ShowControl& show, VideoLink& link, VideoState& state)
    : show_(show), link_(link), st_(state) {}

// Returns a reference into ShowState, so writes through it change the show's own previous row.
int& VideoReplies::PrevRow(Player p) {
    return p == Player::Main ? show_.State().MainVideoPrevRow : show_.State().SecondVideoPrevRow;
}

std::uint32_t VideoReplies::Finished(Player p) const {
    return p == Player::Main ? ShowColour::MainVideoReady : ShowColour::SecondVideoReady;
}

void VideoReplies::Advance(Player p) {
    show_.Runs().AdvAtend(p == Player::Main);
}

void VideoReplies::HandlePlayerResponse(const QString& text) {
    Handle(Player::Main, text);
}

void VideoReplies::HandleSlaveResponse(const QString& text) {
    Handle(Player::Secondary, text);
}

// Longer prefixes come before shorter ones ("doneXF" and "donePF" before "done", "pictXF" before
// "pict"), because startsWith would let the short one catch them.
void VideoReplies::Handle(Player p, const QString& text) {
    ShowState& s = show_.State();
    VideoPlayerState& ps = st_.Of(p);
    auto& rt = show_.Cues().Runtime();
    const bool main = p == Player::Main;
    int position = 0;
    if (Integer(text, position)) {
        ps.position = position;
        try {
            // If Location throws, the text is logged and falls through to the checks below, none
            // of which matches a number.
            Location(p, position);
            return;
        } catch (const std::exception&) {
            Log((main ? QStringLiteral("Main Problem: ") : QStringLiteral("Secondary Problem: ")) + text);
        }
    }
    const int sel = show_.CurrentRow();
    if (text == QLatin1String("OK")) return;
    if (text.startsWith(QLatin1String("error"))) {
        // Example: "error file missing" gives " file missing"; the notice keeps the leading space,
        // while onError gets it trimmed.
        const QString what = text.mid(5);
        if (main)
            show_.Op().Notice(VideoLink::kNoticeKind,
                              QStringLiteral("Check Host Computer: Host Player reports: ") + what,
                              NoticeLevel::Error);
        else
            show_.Op().Notice(VideoLink::kNoticeKind,
                              QStringLiteral("Check Secondary Configuration: Secondary Player reports: ") +
                                  what + QStringLiteral(" You may need to edit the cue."),
                              NoticeLevel::Error);
        s.CueUnplayable = true;
        // The wait for its "open" is over.
        if (onError) onError(p, what.trimmed());
        return;
    }
    if (text.startsWith(QLatin1String("open"))) {
        ps.ready = true;
        st_.cueReady = true;
        if (onOpen) onOpen(p);
        return;
    }
    if (text == QLatin1String("ping")) {
        // Only the main player's ping feeds the watchdog; the secondary's is dropped.
        if (main) link_.RestartWatchdog();
        return;
    }
    if (text.startsWith(QLatin1String("doneXF"))) {
        // Advances only while the selection is still this player's row and its file is a picture.
        if (sel == ps.playerRow && IsPicture(ps.file)) Advance(p);
        return;
    }
    if (text.startsWith(QLatin1String("donePF"))) {
        ps.idle = true;
        ps.paused = true;
        if (show_.ValidRow(ps.playerRow)) rt.CueFadeToPause[static_cast<std::size_t>(ps.playerRow)] = true;
        // Colours the selected row, not the player's row, which only gets the fade-to-pause mark.
        show_.ColourRow(sel, Finished(p));
        Advance(p);
        return;
    }
    if (text.startsWith(QLatin1String("done"))) {
        ps.idle = true;
        // Clears the finished colour on up to three rows: the one playing, the previous one and
        // the paused one.
        for (int r : {ps.playerRow, PrevRow(p), ps.pauseRow})
            show_.ColourRow(r, Finished(p));
        show_.SetGridText(3, ps.playerRow, QString());
        if (show_.ValidRow(ps.playerRow)) rt.CueRunning[static_cast<std::size_t>(ps.playerRow)] = false;
        Advance(p);
        return;
    }
    if (text.startsWith(QLatin1String("paused")) || text.startsWith(QLatin1String("pictXF"))) {
        Advance(p);
        return;
    }
    if (text.startsWith(QLatin1String("pict"))) {
        show_.ColourRow(ps.playerRow, ShowColour::Target);
        // Held when a non-picture plays without a crossfade and the selected row's Action cell is
        // "2"; a picture, a crossfade or any other action advances.
        const bool held = !IsPicture(ps.file) && !st_.crossFade && show_.ValidRow(sel) &&
                          show_.Cell(CueCol::Action, sel).trimmed() == QLatin1String("2");
        if (!held) Advance(p);
        return;
    }
    if (text.startsWith(QLatin1String("debug")))
        Log((main ? QStringLiteral("M") : QStringLiteral("S")) + text);
}

void VideoReplies::HandleNetPlayerResponse(const QString& text, int player) {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    const int sel = show_.CurrentRow();
    // May be -1 when the link recorded no row for this player.
    const int row = link_.NetRow(player);
    if (text == QLatin1String("OK")) return;
    if (text.startsWith(QLatin1String("error"))) {
        show_.Op().Notice(VideoLink::kNoticeKind,
                          QStringLiteral("Check Net Video: #%1 Player reports: ").arg(player) + text.mid(5),
                          NoticeLevel::Error);
        s.CueUnplayable = true;
        if (onNetError) onNetError(text.mid(5).trimmed());
        return;
    }
    if (text.startsWith(QLatin1String("open"))) {
        // Each player once: a second "open" of one player does not stand for another's.
        st_.openAcks |= 1 << (player - 1);
        st_.cueReady = true;
        if (onNetOpen) onNetOpen();
        return;
    }
    if (text.startsWith(QLatin1String("doneXF"))) {
        // Unlike the local players, this advances with no check of the row or the file.
        show_.Runs().BumpRow(false);
        return;
    }
    if (text.startsWith(QLatin1String("donePF"))) {
        if (show_.ValidRow(row)) rt.CueFadeToPause[static_cast<std::size_t>(row)] = true;
        show_.ColourRow(sel, ShowColour::NetworkVideoDone);
        show_.Runs().BumpRow(false);
        return;
    }
    if (text.startsWith(QLatin1String("done"))) {
        show_.ColourRow(row, ShowColour::NetworkVideoDone);
        show_.ColourRow(st_.netRow, ShowColour::NetworkVideoDone);
        show_.SetGridText(3, row, QString());
        // The colouring above runs even for an invalid row; the running flag and auto-advance need
        // a valid one.
        if (!show_.ValidRow(row)) return;
        rt.CueRunning[static_cast<std::size_t>(row)] = false;
        // AutoAdvance "1" selects the finished row before bumping, so the bump starts from that
        // row.
        if (show_.Cell(CueCol::AutoAdvance, row).trimmed() == QLatin1String("1")) {
            show_.SelectRow(row);
            show_.Runs().BumpRow(false);
        }
        return;
    }
    if (text.startsWith(QLatin1String("pictXF"))) {
        show_.Runs().AdvAtend(true);
        return;
    }
    if (text.startsWith(QLatin1String("pict"))) {
        show_.ColourRow(row, ShowColour::Target);
        const bool held = !IsPicture(st_.netFile) && !st_.crossFade && show_.ValidRow(sel) &&
                          show_.Cell(CueCol::Action, sel).trimmed() == QLatin1String("2");
        if (!held) show_.Runs().AdvAtend(true);
        return;
    }
    if (text.startsWith(QLatin1String("debug"))) Log(QStringLiteral("H") + text);
}

void VideoReplies::Location(Player p, int pos) {
    ShowState& s = show_.State();
    VideoPlayerState& ps = st_.Of(p);
    const bool main = p == Player::Main;
    auto& rt = show_.Cues().Runtime();
    const int sel = show_.CurrentRow();

    // The source row is cleared before firing, so later reports past the spot do not trigger the
    // same cue again.
    if (show_.ValidRow(s.TimelineSourceRow) && s.TimelineSourceRow == ps.playerRow && pos >= s.TimelineSpot) {
        s.TimelineSourceRow = -1;
        show_.GoTriggered(QStringLiteral("timeline"));
    }
    // The position cell is rewritten only when the value changes.
    if (pos != ps.shownPosition) {
        ps.shownPosition = pos;
        show_.SetGridText(3, ps.playerRow, QString::number(pos));
    }
    // Example: autoFadeLength 50, pause1 1000 and pos 960 give 50 >= 40, so the fade starts. This
    // report then skips the pause check.
    if (st_.autoFade && st_.autoFadeLength >= ps.pause1 - pos) {
        st_.autoFade = false;
        show_.Fade();
        return;
    }
    if (!main) show_.SetGridText(3, ps.playerRow, QString());
    const auto mark = [&](int row) {
        // An invalid row has no mark.
        return show_.ValidRow(row) ? rt.CueVideoMark[static_cast<std::size_t>(row)] : kNoPausePoint;
    };
    // A pause point is reached when pos > 0 and either the selected row is this player's row and
    // pos has reached the mark (main) or pause1 (secondary), or a crossfade has reached the
    // previous row's mark.
    const bool atPoint =
        pos > 0 && ((sel == ps.playerRow && (main ? pos >= mark(ps.playerRow) : pos >= ps.pause1)) ||
                    (st_.crossFade && pos >= mark(PrevRow(p))));
    // A looping player past its loop end is not paused.
    if (!atPoint || (ps.loop && pos >= ps.loopEnd)) return;
    link_.Send(p, QStringLiteral("pause"));
    // Example: points 100, 200, 300 become 200, 300 and none after the pause at 100. The main mark
    // becomes 199, the secondary's 200.
    ps.pause1 = ps.pause2;
    ps.pause2 = ps.pause3;
    ps.pause3 = kNoPausePoint;
    // The mark follows the points, or the next report would pause the player again at once.
    if (show_.ValidRow(ps.playerRow))
        rt.CueVideoMark[static_cast<std::size_t>(ps.playerRow)] =
            ps.pause1 == kNoPausePoint ? kNoPausePoint : (main ? ps.pause1 - 1 : ps.pause1);
    if (ps.pause1 == kNoPausePoint) {
        show_.ColourRow(ps.playerRow, Finished(p));
        show_.ColourRow(PrevRow(p), Finished(p));
        ps.paused = false;
        show_.SetGridText(3, ps.playerRow, QString());
        if (!st_.crossFade) {
            link_.Send(p, QStringLiteral("stop"));
            // Waits kStopAfterPauseMs (50 ms) after the stop; a crossfade leaves the player
            // running.
            Delay(kStopAfterPauseMs);
        }
        return;
    }
    ps.paused = true;
    show_.ColourRow(ps.playerRow, ShowColour::Target);
    const int adv = StrToIntSafe(show_.Sel(CueCol::AutoAdvance));
    // The selected row's AutoAdvance of 4 for main or 10 for secondary enables AdvTimer1.
    if ((main && adv == 4) || (!main && adv == 10)) show_.AdvTimer1.SetEnabled(true);
}

}  // namespace nv::video
