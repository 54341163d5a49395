/*
 * Turns video cue rows into player commands. ParseDVD reads a selected cue's mix, fade, loop and
 * file cells and queues the file's open (with its goto) on the cue's player queue; LoadedVPlay
 * builds the start message, commands each ended by the record separator, and queues it behind that
 * open; Fire carries out the row's action and moves the selection on by its auto-advance code.
 * Three PlayerQueue objects serve the main, secondary and network players; link events and open
 * answers reach them through PlayerConnected, PlayerDisconnected, Opened and OpenFailed, and
 * dropped starts come back through StartDropped. Per-player state lives in the shared VideoState.
 */
#include "video/VideoCues.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "show/CueDispatch.h"
#include "show/FileKinds.h"
#include "show/RunTimer.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv::video {

namespace {
// The record separator that ends each command inside one message.
const QString kRS = QString(QChar(0x1E));

// Tells whether the whole text parsed as an integer; value gets toInt's result, 0 on failure.
bool WholeNumber(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// A file a local player can open: on this machine, or a web address.
bool Available(const QString& path) {
    // A path containing ".com" counts without any check; anything else must exist on this machine.
    return path.contains(QLatin1String(".com")) || QFileInfo::exists(path);
}

QString PlayerName(Player p) {
    return p == Player::Main ? QStringLiteral("The main video player") : QStringLiteral("The secondary video player");
}
}  // namespace

VideoCues::VideoCues(ShowControl& show, VideoLink& link, VideoState& state, Timing timing)
    : show_(show),
      link_(link),
      st_(state),
      mainQ_(
          PlayerName(Player::Main),
          [&link](const QString& c, int) { link.SendMsgTo(Player::Main, c); },
          [&link] { return link.MainConnected(); }, timing.local),
      secondQ_(
          PlayerName(Player::Secondary),
          [&link](const QString& c, int) { link.SendMsgTo(Player::Secondary, c); },
          [&link] { return link.SecondConnected(); }, timing.local),
      netQ_(
          QStringLiteral("No network video player of the cue"),
          [this](const QString& c, int mask) { link_.SendNetVideo(c, mask, false, st_.netRow); },
          [this] {
              // The network queue counts as connected when at least one player picked by netMask
              // is: bit n-1 stands for player n, so mask 5 means players 1 and 3.
              for (int n = 1; n <= VideoLink::kNetPlayers; ++n)
                  if ((st_.netMask & (1 << (n - 1))) && link_.NetConnected(n)) return true;
              return false;
          },
          timing.net) {
    for (Player p : {Player::Main, Player::Secondary}) {
        PlayerQueue& q = Queue(p);
        q.onDropped = [this](int row, const QString& why) { StartDropped(row, why); };
        q.onTimedOut = [p] {
            Log(p == Player::Main ? QStringLiteral("Main Timed out!") : QStringLiteral("Slave Timed out!"));
        };
        // Once nothing waits on its queue the player is marked ready.
        q.onIdle = [this, p] { st_.Of(p).ready = true; };
    }
    netQ_.onDropped = [this](int row, const QString& why) { StartDropped(row, why); };
    netQ_.onTimedOut = [] { Log(QStringLiteral("Network video players timed out")); };
    countdown_.setInterval(1000);
    // Ticks once a second. Example: fadeTimeMs 3000 gives 3 seconds; column 4 shows 2, then 1, and
    // on the third tick it is cleared and the row stops running.
    QObject::connect(&countdown_, &QTimer::timeout, [this] {
        ++countdownTicks_;
        if (countdownTicks_ < countdownSeconds_) {
            show_.SetGridText(4, countdownRow_, QString::number(countdownSeconds_ - countdownTicks_));
            return;
        }
        countdown_.stop();
        show_.SetGridText(4, countdownRow_, QString());
        if (show_.ValidRow(countdownRow_))
            show_.Cues().Runtime().CueRunning[static_cast<std::size_t>(countdownRow_)] = false;
    });
}

bool VideoCues::IsNet() const {
    // A current kind of "8" sends the cue to the network players instead of a local one.
    return show_.State().CurrentKind == QLatin1String("8");
}

Player VideoCues::CurrentPlayer() const {
    return PlayerOfKind(show_.State().CurrentKind);
}

int& VideoCues::PrevRow(Player p) {
    return p == Player::Main ? show_.State().MainVideoPrevRow : show_.State().SecondVideoPrevRow;
}

// Order is Y|X|height|width from trimmed cells, for example "10|20|480|640".
QString VideoCues::Geometry(const ShowControl& show, int row) {
    const auto cell = [&](int col) { return show.Cell(col, row).trimmed(); };
    return cell(CueCol::VideoY) + QLatin1Char('|') + cell(CueCol::VideoX) + QLatin1Char('|') +
           cell(CueCol::VideoHeight) + QLatin1Char('|') + cell(CueCol::VideoWidth);
}

// Sent directly, past the queues.
void VideoCues::SendToCue(const QString& command) {
    if (IsNet())
        link_.SendNetVideo(command, st_.netMask);
    else
        link_.SendMsgTo(CurrentPlayer(), command);
}

void VideoCues::StartDropped(int row, const QString& why) {
    // Row -1, used for livefeed, is named as a command; other rows are shown counting from 1.
    const QString cue = show_.ValidRow(row) ? QStringLiteral("Video cue %1").arg(row + 1) : QStringLiteral("A video command");
    show_.Op().Notice(VideoLink::kNoticeKind, cue + QStringLiteral(" was not played: ") + why);
    if (show_.ValidRow(row)) {
        show_.Cues().Runtime().CueRunning[static_cast<std::size_t>(row)] = false;
        show_.Repaint(row);
    }
}

void VideoCues::ParseDVD(int row) {
    ShowState& s = show_.State();
    const bool net = IsNet();
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    const int mix = StrToIntSafe(show_.Cell(CueCol::MixTime, row));
    const int autoFade = StrToIntSafe(show_.Cell(CueCol::AutoFade, row));
    // The mix cell is in tenths of a second: 25 gives 2500 ms. A negative auto-fade cell turns
    // auto fade on, with its magnitude as the length.
    st_.fadeTimeMs = std::abs(mix) * 100;
    st_.autoFade = autoFade < 0;
    st_.autoFadeLength = std::abs(autoFade);
    // Cross fade is off while editing.
    st_.crossFade = show_.Cell(CueCol::CrossFade, row).trimmed() == QLatin1String("1") && !s.EditActive;
    s.FadeTimeMs = st_.fadeTimeMs;
    s.AutoFadeOn = st_.autoFade;
    s.CrossFadeOn = st_.crossFade;
    // Only four port bits are kept: a cell of 21 gives mask 5.
    if (net) st_.netMask = StrToIntSafe(show_.Cell(CueCol::NetPorts, row)) & 15;
    // Looping needs loop mode "1" and action 0.
    ps.loop = show_.Cell(CueCol::LoopMode, row) == QLatin1String("1") &&
              show_.Cell(CueCol::Action, row).trimmed() == QLatin1String("0");
    const QString open = st_.crossFade ? QStringLiteral("xopen") : QStringLiteral("open");
    // Until the numbers say otherwise the cue has no pause point (a cleared mark of 0 would
    // pause the player at its first report).
    show_.Cues().Runtime().CueVideoMark[static_cast<std::size_t>(row)] = kNoPausePoint;
    ps.pause1 = ps.pause2 = ps.pause3 = kNoPausePoint;
    // A local player forgets the open of the cue prepared before; a network cue keeps these fields
    // as they are.
    if (!net) {
        ps.openCommand.clear();
        ps.gotoCommand.clear();
        ps.preparedRow = -1;
    }

    // The cell is "path;numbers" or numbers alone: "clip.mp4; 12, 30, 45" gives path "clip.mp4"
    // and numbers "12,30,45".
    const QString text = show_.Cell(CueCol::File, row);
    const qsizetype semi = text.indexOf(QLatin1Char(';'));
    const QString path = semi < 0 ? QString() : text.left(semi).trimmed();
    QString numbers = semi < 0 ? text : text.mid(semi + 1);
    numbers.remove(QLatin1Char(' '));

    // A live feed opens no file: only "livefeed" is queued, with row -1, and the start text is the
    // first number.
    if (semi >= 0 && path.toUpper() == QLatin1String("LIVE")) {
        // In the player's order: a start that waits goes first.
        if (net)
            netQ_.Send(-1, QStringLiteral("livefeed"), st_.netMask);
        else
            Queue(p).Send(-1, QStringLiteral("livefeed"));
        ps.file = QStringLiteral("LIVE");
        ps.paused = false;
        ps.ready = false;
        ps.startText = s.LastVideoStartText = numbers.section(QLatin1Char(','), 0, 0);
        return;
    }
    if (semi >= 0) {
        if (net) {
            st_.netFile = path;
            st_.openAcks = 0;
            st_.cueReady = false;
            // A network cue gets a goto only for a non-picture whose start is not "0"; its loop
            // end is the second number.
            const QString start = numbers.section(QLatin1Char(','), 0, 0);
            const QString go = !IsPicture(path) && start != QLatin1String("0") ? QStringLiteral("goto") + start
                                                                              : QString();
            // The goto goes once the players answered (or their wait ran out).
            netQ_.Prepare(row, open + path, go, st_.netMask);
            st_.netLoopEnd = StrToIntSafe(numbers.section(QLatin1Char(','), 1, 1));
            ps.startText = s.LastVideoStartText = start;
            LogIfEnabled(QStringLiteral("DVD ") + numbers);
            return;
        }
        ps.file = path;
        if (Available(path)) {
            ps.ready = false;
            ps.paused = false;
            st_.cueReady = false;
            // The player runs in its own folder: a file of the show goes to it by its full path.
            ps.openCommand = open + (QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : path);
            ps.preparedRow = row;
            // The queue then keeps the open unsent until the player connects.
            if (!link_.Connected(p))
                Log(QStringLiteral("The video player for this cue is not connected: its file goes to it when it is"));
            // Read before Prepare, because it sets the goto command that Prepare queues.
            ReadNumbers(row, p, path, numbers, net);
            // The goto goes once the player answered (or its wait ran out); nothing waits here.
            Queue(p).Prepare(row, ps.openCommand, ps.gotoCommand);
            LogIfEnabled(QStringLiteral("DVD ") + numbers);
            return;
        } else {
            show_.Op().ShowError(QStringLiteral("Video Cue Error"),
                                 QStringLiteral("Cue design problem. The Video file cannot be found!"));
            ps.startText = s.LastVideoStartText = QStringLiteral("0");
            ps.start = 0;
            ps.pause1 = ps.pause2 = ps.pause3 = kNoPausePoint;
            return;
        }
    }
    // With no ';' the cell holds numbers only and no file is opened.
    ReadNumbers(row, p, path, numbers, net);
    LogIfEnabled(QStringLiteral("DVD ") + numbers);
}

void VideoCues::ReadNumbers(int row, Player p, const QString& path, const QString& numbers, bool /*net*/) {
    ShowState& s = show_.State();
    VideoPlayerState& ps = st_.Of(p);
    auto& mark = show_.Cues().Runtime().CueVideoMark;
    const auto i = static_cast<std::size_t>(row);
    const qsizetype comma = numbers.indexOf(QLatin1Char(','));
    // Without a comma the whole text is the start; a non-number reports an error, sets start 0 and
    // marks the cue unplayable.
    if (comma < 0) {
        ps.startText = numbers;
        if (!WholeNumber(numbers, ps.start)) {
            show_.Op().ShowError(
                QStringLiteral("DVD/Video Cue Error"),
                QStringLiteral("Cue design problem. The DVD track or Video cue is not numeric!"));
            ps.startText = QStringLiteral("0");
            ps.start = 0;
            s.CueUnplayable = true;
        }
        s.LastVideoStartText = ps.startText;
        return;
    }
    ps.startText = numbers.left(comma);
    s.LastVideoStartText = ps.startText;
    ps.start = StrToIntSafe(ps.startText);
    // Only a non-picture file gets a goto; otherwise gotoCommand stays as it was.
    if (!path.isEmpty() && !IsPicture(path)) ps.gotoCommand = QStringLiteral("goto") + ps.startText;
    mark[i] = kNoPausePoint;
    ps.pause1 = ps.pause2 = ps.pause3 = kNoPausePoint;
    // Example "12,30,45,60": start 12, pause points 30, 45 and 60, loop end 60; values after the
    // third are ignored.
    const QStringList rest = numbers.mid(comma + 1).split(QLatin1Char(','));
    int a = 0, b = 0, c = 0;
    // One value after the start sets pause1 and the loop end, a non-number giving 100, and leaves
    // the row's mark at no pause point.
    if (rest.size() == 1) {
        if (!WholeNumber(rest[0], a)) a = 100;
        ps.pause1 = a;
        ps.loopEnd = a;
        return;
    }
    const bool ok =
        WholeNumber(rest[0], a) && WholeNumber(rest[1], b) && (rest.size() < 3 || WholeNumber(rest[2], c));
    // With two or more values any non-number is an error and the pause points stay unset.
    if (!ok) {
        show_.Op().ShowError(QStringLiteral("Video Cue Error"),
                             QStringLiteral("Cue design problem. There is a missing time value."));
        s.CueUnplayable = true;
        return;
    }
    ps.pause1 = a;
    // The main player's mark is one less than the first pause point: 30 gives 29.
    mark[i] = p == Player::Main ? a - 1 : a;
    ps.pause2 = b;
    ps.loopEnd = b;
    if (rest.size() >= 3) {
        ps.pause3 = c;
        ps.loopEnd = c;
    }
}

void VideoCues::Selected(int row) {
    ShowState& s = show_.State();
    if (IsNet()) {
        // A network row is recorded only when its action is 0 (play).
        if (show_.Cell(CueCol::Action, row).trimmed() == QLatin1String("0")) st_.netRow = row;
        return;
    }
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    const int prev = PrevRow(p);
    // The cue continues the running one when the player is not paused, its previous row still
    // runs, and this row's file cell equals the player's current start text.
    ps.continues = !ps.paused && show_.ValidRow(prev) &&
                   show_.Cues().Runtime().CueRunning[static_cast<std::size_t>(prev)] &&
                   show_.Cell(CueCol::File, row) == ps.startText;
    ps.start = StrToIntSafe(ps.startText);
    (void)s;
}

void VideoCues::LoadedVPlay(int row) {
    const bool net = IsNet();
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    if (net) {
        show_.Repaint(st_.netRow);
    } else {
        const int prev = PrevRow(p);
        // When the player moves to another row, the previous row is repainted and its grid columns
        // 3 and 4 cleared.
        if (show_.ValidRow(prev) && prev != ps.playerRow) {
            show_.Repaint(prev);
            show_.SetGridText(3, prev, QString());
            show_.SetGridText(4, prev, QString());
        }
        ps.playerRow = row;
        // Only a picture the player can show counts: a missing file was never opened there.
        if (ps.file == QLatin1String("LIVE") || ps.file.contains(QLatin1String(".com")) ||
            QFileInfo::exists(ps.file))
            st_.playedFile = ps.file;
    }
    ps.position = 0;
    ps.shownPosition = -1;

    const auto cell = [&](int col) { return show_.Cell(col, row).trimmed(); };
    const QString file = net ? st_.netFile : ps.file;
    const QString fade = QString::number(st_.fadeTimeMs);
    const QString geometry = Geometry(show_, row);
    // The cue table writes a set flag as "-1" (true), a clear one as "0".
    const QString maskFlag = cell(CueCol::Mask).toLower();
    // Empty, "0" and "false" mean not masked; any other value places the video with "mask" instead
    // of "size".
    const bool masked =
        !maskFlag.isEmpty() && maskFlag != QLatin1String("0") && maskFlag != QLatin1String("false");
    const QString place = (masked ? QStringLiteral("mask") : QStringLiteral("size")) + geometry;
    const QString play = st_.crossFade ? QStringLiteral("xplay") : QStringLiteral("play");
    QStringList m;
    // Example for a local, non-continuing cue without cross fade: bright, volume,
    // size10|20|480|640, speed, loop45 when looping, play, infade2500, each followed by the
    // separator.
    if (!IsPicture(file)) {
        const bool cont = !net && ps.continues;
        // A continuing cue only changes volume and brightness, then fades up instead of in.
        if (cont) {
            m << QStringLiteral("volume") + cell(CueCol::EndRight)
              << QStringLiteral("bright") + cell(CueCol::EndLeft);
        } else {
            if (st_.crossFade) m << QStringLiteral("xfade") + fade;
            m << QStringLiteral("bright") + cell(CueCol::EndLeft)
              << QStringLiteral("volume") + cell(CueCol::EndRight) << place
              << QStringLiteral("speed") + cell(CueCol::Speed);
            if (!net && ps.loop) m << QStringLiteral("loop") + QString::number(ps.loopEnd);
            m << play;
        }
        // The network players always get infade, and a loop to netLoopEnd when loop mode is "1".
        if (net) {
            m << QStringLiteral("infade") + fade;
            if (cell(CueCol::LoopMode) == QLatin1String("1"))
                m << QStringLiteral("loop") + QString::number(st_.netLoopEnd);
        } else if (!ps.paused && !st_.crossFade) {
            m << (cont ? QStringLiteral("upfade") : QStringLiteral("infade")) + fade;
        }
    } else {
        // A picture gets no volume, speed or loop.
        if (st_.crossFade) m << QStringLiteral("xfade") + fade;
        m << QStringLiteral("bright") + cell(CueCol::EndLeft) << place << play;
        if (!st_.crossFade) m << QStringLiteral("infade") + fade;
    }
    if (!IsPicture(file) && !show_.RunTimerT.Enabled()) {
        // The run timer follows the video's time line at its speed.
        const int speed = std::clamp(StrToIntSafe(cell(CueCol::Speed)), -99, 99);
        show_.RunTimerT.SetInterval(static_cast<int>(std::lround(10000.0 / (100 - speed))));
        show_.RunTimerT.SetEnabled(true);
    }
    const QString message = m.join(kRS) + kRS;
    // A continuing cue leaves the row it continues running; otherwise other running rows of the
    // same player are marked over.
    if (!(!net && ps.continues)) Replaced(row, p, net);
    // Behind the cue's open when the player has not answered it yet.
    if (net)
        netQ_.Send(row, message, st_.netMask);
    else
        Queue(p).Send(row, message);
    auto& rt = show_.Cues().Runtime();
    rt.CueRunning[static_cast<std::size_t>(row)] = true;
    rt.CueLoaded[static_cast<std::size_t>(row)] = false;
}

void VideoCues::Fire(int row) {
    if (!show_.ValidRow(row)) return;
    const bool net = IsNet();
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    // A network cue checks the main player's idle flag; a fade out or fade to pause clears it.
    if (!(net ? st_.main.idle : ps.idle)) {
        Log(QStringLiteral("Video cue not fired: its player is still fading out"));
        return;
    }
    auto& rt = show_.Cues().Runtime();
    const int action = StrToIntSafe(show_.Cell(CueCol::Action, row));
    const int adv = StrToIntSafe(show_.Cell(CueCol::AutoAdvance, row));
    const QString fade = QString::number(st_.fadeTimeMs);
    switch (action) {
        case CueAction::Play: {
            // A row already running is not started again.
            if (rt.CueRunning[static_cast<std::size_t>(row)]) return;
            // The player never got this cue's file: a start would show what it had open before.
            const QString text = show_.Cell(CueCol::File, row);
            const QString path = text.section(QLatin1Char(';'), 0, 0).trimmed();
            // The file check is skipped for network cues, live feeds and cells without ';'.
            if (!net && text.contains(QLatin1Char(';')) && path.toUpper() != QLatin1String("LIVE") &&
                !Available(path)) {
                StartDropped(row, QStringLiteral("its file cannot be found: ") + path);
                return;
            }
            if (net)
                st_.netRow = row;
            else
                ps.playerRow = row;
            LoadedVPlay(row);
            const QString file = show_.Cell(CueCol::File, row).trimmed();
            int line = 0;
            // A file cell that is a whole number names a row counting from 1: "7" clears the
            // loaded flag of row index 6.
            if (WholeNumber(file, line) && show_.ValidRow(line - 1))
                rt.CueLoaded[static_cast<std::size_t>(line - 1)] = false;
            break;
        }
        case CueAction::Pause:
            Pause(row, QStringLiteral("pause"));
            show_.Panel().PlayEnabled = false;
            show_.Panel().Changed();
            // Pause advances on code 1 or 2 for the main player, 7 or 8 for the secondary.
            if (!net && ((p == Player::Main && (adv == 1 || adv == 2)) ||
                         (p == Player::Secondary && (adv == 7 || adv == 8))))
                Advance(true);
            return;
        case CueAction::Resume:
            dvdresume();
            break;
        case CueAction::FadeOut:
            if (net) {
                link_.SendNetVideo(QStringLiteral("outfade") + fade, st_.netMask);
                break;
            }
            ps.idle = false;
            link_.SendMsgTo(p, QStringLiteral("outfade") + fade);
            // A fade under 1 ms leaves the row not running and starts no countdown.
            if (st_.fadeTimeMs >= 1) {
                rt.CueRunning[static_cast<std::size_t>(row)] = true;
                StartCountdown(row);
            }
            break;
        case CueAction::Stop:
            show_.Transports().StopPlay(row);
            break;
        case CueAction::FadeToPause:
            if (net) {
                link_.SendNetVideo(QStringLiteral("pausefade") + fade, st_.netMask);
                break;
            }
            ps.idle = false;
            link_.SendMsgTo(p, QStringLiteral("pausefade") + fade);
            ps.pauseRow = row;
            rt.CueFadeToPause[static_cast<std::size_t>(row)] = true;
            StartCountdown(row);
            break;
        case CueAction::PlayLoaded:
            // Every loaded row starts; the Play Loaded row itself is not left running, and codes 2
            // and 8 advance.
            for (int r = 0; r <= show_.LastRow(); ++r) {
                if (!rt.CueLoaded[static_cast<std::size_t>(r)]) continue;
                LoadedVPlay(r);
                show_.ColourRow(r, ShowColour::Target);
            }
            rt.CueRunning[static_cast<std::size_t>(row)] = false;
            if (adv == 2 || adv == 8) Advance(true);
            return;
        default:
            break;
    }
    ps.paused = false;
    if (net) {
        if (action != CueAction::Stop) show_.ColourRow(st_.netRow, ShowColour::Target);
    } else {
        if (action != CueAction::Stop) show_.ColourRow(ps.playerRow, ShowColour::Target);
        PrevRow(p) = row;
    }
    show_.ColourRow(row, ShowColour::Running);
    // Play and resume advance on codes 2 and 8, fades on 2, 3, 8 and 9, stop on 1 and 7.
    const bool startAdv =
        (action == CueAction::Play || action == CueAction::Resume) && (adv == 2 || adv == 8);
    const bool fadeAdv = (action == CueAction::FadeOut || action == CueAction::FadeToPause) &&
                         (adv == 2 || adv == 3 || adv == 8 || adv == 9);
    const bool stopAdv = action == CueAction::Stop && (adv == 1 || adv == 7);
    if (startAdv && action == CueAction::Play) {
        // A started video moves the selection on after a short, fixed wait.
        int& wait = show_.Options().bumpWait;
        const int saved = wait;
        wait = 50;
        Advance(true);
        wait = saved;
    } else if (startAdv || fadeAdv || stopAdv) {
        Advance(true);
    }
}

void VideoCues::Advance(bool wait) {
    show_.Runs().BumpRow(wait);
}

void VideoCues::Pause(int row, const QString& command) {
    if (IsNet()) {
        link_.SendNetVideo(command, st_.netMask);
        show_.Repaint(st_.netRow);
        return;
    }
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    link_.SendMsgTo(p, command);
    ps.paused = true;
    show_.Repaint(PrevRow(p));
    ps.pauseRow = row;
}

void VideoCues::StartCountdown(int row) {
    countdownRow_ = row;
    // Rounded to whole seconds: 2500 ms gives 3.
    countdownSeconds_ = static_cast<int>(std::lround(st_.fadeTimeMs / 1000.0));
    countdownTicks_ = 0;
    countdown_.start();
}

void VideoCues::dvdresume(bool fromTimer) {
    ShowState& s = show_.State();
    const bool net = IsNet();
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    const int sel = show_.CurrentRow();
    const int action = show_.ValidRow(sel) ? StrToIntSafe(show_.Cell(CueCol::Action, sel)) : 0;
    // The network players get "play", a local one "resume"; when not called from the timer and the
    // selected row fades out, it becomes an outfade instead.
    QString command = net ? QStringLiteral("play") : QStringLiteral("resume");
    if (!fromTimer && action == CueAction::FadeOut)
        command = QStringLiteral("outfade") + QString::number(st_.fadeTimeMs);
    auto& ftp = show_.Cues().Runtime().CueFadeToPause;
    const int markRow = net ? st_.netRow : ps.pauseRow;
    // After a fade to pause the resume also fades in, and the row's flag is cleared so this
    // happens once.
    if (show_.ValidRow(markRow) && ftp[static_cast<std::size_t>(markRow)]) {
        command += kRS + QStringLiteral("infade") + QString::number(st_.fadeTimeMs);
        ftp[static_cast<std::size_t>(markRow)] = false;
    }
    if (net) {
        link_.SendNetVideo(command, st_.netMask);
        return;
    }
    // A local player that is not paused gets nothing.
    if (!ps.paused) return;
    link_.SendMsgTo(p, command);
    PrevRow(p) = sel;
    ps.paused = false;
    show_.Repaint(ps.pauseRow);
    ps.pauseRow = sel;
    (void)s;
}

void VideoCues::StopRow(int row) {
    if (IsNet()) {
        // Starts still waiting are dropped first, so none comes up after the stop.
        netQ_.DropStarts(QStringLiteral("Stop came first"));
        link_.SendNetVideo(QStringLiteral("stop"), st_.netMask);
        show_.ColourRow(row, ShowColour::NetworkVideoDone);
        return;
    }
    const Player p = CurrentPlayer();
    VideoPlayerState& ps = st_.Of(p);
    Queue(p).DropStarts(QStringLiteral("Stop came first"));
    // Framed, not raw: Stop All prepares the selected cue again right after its stop, and a bare
    // "stop" would run into that "open" as one record.
    link_.Send(p, QStringLiteral("stop"));
    ps.paused = false;
    // After a stop the player counts as idle and ready, so a new cue can fire at once.
    ps.idle = true;
    ps.ready = true;
}

void VideoCues::Command(int row, const QString& command) {
    if (command == QLatin1String("stop")) {
        StopRow(row);
    } else if (command == QLatin1String("cpause") || command == QLatin1String("pause")) {
        Pause(row, command);
        if (command == QLatin1String("pause")) {
            show_.Panel().PlayEnabled = false;
            show_.Panel().Changed();
        }
    } else if (command == QLatin1String("outfade1000")) {
        if (IsNet()) {
            link_.SendNetVideo(command, st_.netMask);
            return;
        }
        link_.SendMsgTo(CurrentPlayer(), command);
        st_.Of(CurrentPlayer()).paused = false;
    } else if (command == QLatin1String("resume")) {
        dvdresume();
    } else if (command == QLatin1String("stopall") || command == QLatin1String("fadeall")) {
        const QString c =
            command == QLatin1String("stopall") ? QStringLiteral("stop") : QStringLiteral("outfade1000");
        if (command == QLatin1String("stopall")) {
            // A start still waiting for its player would come up after everything stopped.
            for (PlayerQueue* q : {&mainQ_, &secondQ_, &netQ_})
                q->DropStarts(QStringLiteral("Stop All came first"));
        }
        // Local players get the command only when connected; the network players get it on mask
        // 15.
        if (link_.SecondConnected()) link_.SendSlaveMsg(c);
        if (link_.MainConnected()) link_.SendHostMsg(c);
        link_.SendNetVideo(c, 15, true);
        st_.main.paused = st_.second.paused = false;
        if (command == QLatin1String("stopall")) {
            st_.main.idle = st_.second.idle = true;
            st_.main.ready = st_.second.ready = true;
        }
    } else {
        Log(QStringLiteral("Video command not known here: ") + command);
    }
}

void VideoCues::PlayerConnected(Player p) {
    VideoPlayerState& ps = st_.Of(p);
    PlayerQueue& q = Queue(p);
    // A player that had opened its file and then dropped comes back with its queue idle but ready
    // cleared by PlayerDisconnected, so the prepared file is opened again.
    if (q.Idle() && !ps.ready && !ps.openCommand.isEmpty()) {
        // It lost the file prepared for it (or never had it): it is opened on it again.
        Log(QStringLiteral("%1 gets the file of cue %2 again").arg(PlayerName(p)).arg(ps.preparedRow + 1));
        q.Prepare(ps.preparedRow, ps.openCommand, ps.gotoCommand);
        return;
    }
    if (!q.Idle()) Log(QStringLiteral("%1 is back: what waited for it goes to it now").arg(PlayerName(p)));
    q.Connected();
}

void VideoCues::PlayerDisconnected(Player p) {
    VideoPlayerState& ps = st_.Of(p);
    ps.ready = false;
    ps.paused = false;
    ps.idle = true;
    // Nothing plays there any more: the rows of this player are over and can be played again.
    const QString kind = p == Player::Main ? QStringLiteral("4") : QStringLiteral("5");
    auto& running = show_.Cues().Runtime().CueRunning;
    // Every running row of this player's kind, "4" main or "5" secondary, is marked over and
    // coloured ready.
    for (int r = 0; r <= show_.LastRow() && r < static_cast<int>(running.size()); ++r) {
        if (!running[static_cast<std::size_t>(r)] || show_.Cell(CueCol::Kind, r).trimmed() != kind) continue;
        running[static_cast<std::size_t>(r)] = false;
        show_.ColourRow(r, p == Player::Main ? ShowColour::MainVideoReady : ShowColour::SecondVideoReady);
        show_.SetGridText(3, r, QString());
    }
    // A countdown on a row of this player stops too.
    if (countdownRow_ >= 0 && show_.ValidRow(countdownRow_) &&
        show_.Cell(CueCol::Kind, countdownRow_).trimmed() == kind) {
        countdown_.stop();
        show_.SetGridText(4, countdownRow_, QString());
    }
    Queue(p).Disconnected();
}

void VideoCues::Reset() {
    for (PlayerQueue* q : {&mainQ_, &secondQ_, &netQ_})
        q->Clear();
    countdown_.stop();
    countdownRow_ = -1;
}

void VideoCues::Opened(Player p) {
    Queue(p).Opened();
}

void VideoCues::NetOpened() {
    // The network queue moves on only when openAcks equals netMask exactly: mask 5 needs openAcks
    // 5.
    if (st_.openAcks == st_.netMask) netQ_.Opened();
}

void VideoCues::OpenFailed(Player p, const QString& why) {
    Queue(p).Failed(PlayerName(p) + QStringLiteral(" reports: ") + why);
}

void VideoCues::NetOpenFailed(const QString& why) {
    netQ_.Failed(QStringLiteral("a network video player reports: ") + why);
}

void VideoCues::Replaced(int row, Player p, bool net) {
    // The player shows one cue: the one it showed before is over (it ends without a "done" of
    // its own), so it can be played again.
    auto& rt = show_.Cues().Runtime();
    const int mask = net ? StrToIntSafe(show_.Cell(CueCol::NetPorts, row)) & 15 : 0;
    const QString kind = net ? QStringLiteral("8") : p == Player::Main ? QStringLiteral("4") : QStringLiteral("5");
    for (int r = 0; r <= show_.LastRow() && r < static_cast<int>(rt.CueRunning.size()); ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (r == row || !rt.CueRunning[i] || show_.Cell(CueCol::Kind, r).trimmed() != kind) continue;
        // A network row counts only when it shares a port bit with this cue: mask 5 overlaps 4 but
        // not 2.
        if (net && !(StrToIntSafe(show_.Cell(CueCol::NetPorts, r)) & mask)) continue;
        rt.CueRunning[i] = false;
    }
}

void VideoCues::Move(bool forward) {
    // Does nothing unless a video cue is current; steps the main player's position by 100 and
    // sends a goto to the cue's player or players.
    if (!show_.State().VideoCue) return;
    VideoPlayerState& ps = st_.main;
    ps.position += forward ? 100 : -100;
    SendToCue(QStringLiteral("goto") + QString::number(ps.position));
}

}  // namespace nv::video
