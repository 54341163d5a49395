/*
 * Runs MIDI time code from a position model held under lock_: a start frame, the clock reading it
 * began at, the rate and a running flag, from which FrameAtLocked derives the current frame. Play,
 * Stop and Locate rewrite that model and bump generation_; on seeing the new generation, Run
 * resets its quarter count to zero and schedules each run from its own start. Full frames go out
 * on the caller's thread and quarter frames on the worker, neither while lock_ is held. The file
 * also recognizes and parses MTC cue text.
 */
#include "timecode/MtcOutput.h"

#include <QStringList>
#include <chrono>
#include <cmath>

#include "timecode/MtcWriter.h"

namespace nv {

MtcOutput::MtcOutput(Send send, Clock clock) : send_(std::move(send)), clock_(std::move(clock)) {
    // The thread starts in the body, after every member it uses has been constructed.
    thread_ = std::thread([this] { Run(); });
}

MtcOutput::~MtcOutput() {
    {
        std::lock_guard hold(lock_);
        // Set under the lock so that Run's wait predicates cannot miss it.
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::int64_t MtcOutput::FrameAtLocked(std::int64_t now) const {
    if (!running_) return startFrame_;
    // Negative elapsed time is clamped to zero, and floor advances the frame only once it has
    // fully passed: at 25 fps, 1.5 s after the start gives startFrame_ + 37.
    const double elapsed = std::max<std::int64_t>(0, now - startNs_) * 1e-9 * RealFps(rate_);
    return startFrame_ + static_cast<std::int64_t>(std::floor(elapsed));
}

bool MtcOutput::SendFullFrame(std::int64_t frame, TimecodeRate rate) {
    const auto bytes = MtcFullFrame(TimecodeOf(frame, rate), rate);
    return send_ && send_(bytes.data(), bytes.size());
}

bool MtcOutput::Play(const Timecode& from, TimecodeRate rate) {
    const std::int64_t frame = FrameNumber(from, rate);
    // The full frame goes out before the lock is taken, so a slow send never blocks the worker.
    const bool sent = SendFullFrame(frame, rate);
    {
        std::lock_guard hold(lock_);
        rate_ = rate;
        startFrame_ = frame;
        startNs_ = clock_();
        running_ = true;
        ++generation_;
    }
    wake_.notify_all();
    return sent;
}

bool MtcOutput::Continue() {
    std::int64_t frame = 0;
    TimecodeRate rate;
    {
        std::lock_guard hold(lock_);
        frame = FrameAtLocked(clock_());
        rate = rate_;
    }
    return Play(TimecodeOf(frame, rate), rate);
}

void MtcOutput::Stop() {
    {
        std::lock_guard hold(lock_);
        // Freezing the position here lets Frame and Continue pick up where the code stood.
        startFrame_ = FrameAtLocked(clock_());
        running_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

bool MtcOutput::Locate(const Timecode& at, TimecodeRate rate) {
    bool running = false;
    {
        std::lock_guard hold(lock_);
        running = running_;
    }
    if (running) return Play(at, rate);
    const std::int64_t frame = FrameNumber(at, rate);
    {
        std::lock_guard hold(lock_);
        rate_ = rate;
        startFrame_ = frame;
        ++generation_;
    }
    return SendFullFrame(frame, rate);
}

bool MtcOutput::Running() const {
    std::lock_guard hold(lock_);
    return running_;
}

std::int64_t MtcOutput::Frame() const {
    std::lock_guard hold(lock_);
    return FrameAtLocked(clock_());
}

TimecodeRate MtcOutput::Rate() const {
    std::lock_guard hold(lock_);
    return rate_;
}

void MtcOutput::Run() {
    std::unique_lock hold(lock_);
    std::uint64_t generation = generation_;
    std::int64_t quarter = 0;  // quarter frames sent since the start
    while (!quit_) {
        if (!running_) {
            // The predicate also needs running_, so the worker wakes only for a new start, not for
            // a stop or for a locate while stopped.
            wake_.wait(hold, [&] { return quit_ || (running_ && generation_ != generation); });
            generation = generation_;
            quarter = 0;
            continue;
        }
        if (generation_ != generation) {
            generation = generation_;
            quarter = 0;
        }
        // Quarter q of the run is due q / (4 fps) after the start; cycles begin on the start frame
        // and every second frame after it.
        const double fps = RealFps(rate_);
        // At 25 fps, quarter 10 is due 10 × 1e9 / 100 ns, which is 100 ms after startNs_.
        const std::int64_t due = startNs_ + static_cast<std::int64_t>(std::llround(quarter * 1e9 / (4.0 * fps)));
        const std::int64_t now = clock_();
        if (now < due) {
            // Wakes early on quit or on any new generation; the loop then recomputes everything.
            wake_.wait_for(hold, std::chrono::nanoseconds(due - now), [&] { return quit_ || generation_ != generation; });
            continue;
        }
        // Eight quarters make one cycle spanning two frames: quarter 19 is piece 3 of the time of
        // startFrame_ + 4.
        const std::int64_t cycleFrame = startFrame_ + (quarter / 8) * 2;
        const int piece = static_cast<int>(quarter % 8);
        const std::uint8_t bytes[2] = {0xF1, MtcQuarterFrame(TimecodeOf(cycleFrame, rate_), rate_, piece)};
        ++quarter;
        const Send send = send_;
        // send_ is copied and the lock is released for the send; when a send runs late, the
        // overdue quarters go out back to back and none are skipped.
        hold.unlock();
        if (send) send(bytes, 2);
        hold.lock();
    }
}

bool IsMtcCueText(const QString& text) {
    const QString t = text.trimmed();
    // The word after "MTC" must end there or at a blank, so "MTCX" does not count.
    return t.size() >= 3 && t.left(3).compare(QLatin1String("MTC"), Qt::CaseInsensitive) == 0 &&
           (t.size() == 3 || t[3].isSpace());
}

MtcCueParse ParseMtcCueText(const QString& text, TimecodeRate defaultRate) {
    MtcCueParse r;
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto fail = [&](const QString& why) {
        r.problem = why;
        return r;
    };
    if (w.size() < 2) return fail(QStringLiteral("An MTC cue says PLAY, STOP or LOCATE: \"MTC PLAY 01:00:00:00\"."));
    const QString verb = w[1].toUpper();
    r.cue.rate = defaultRate;
    if (verb == QLatin1String("STOP")) {
        if (w.size() != 2) return fail(QStringLiteral("MTC STOP takes nothing after it."));
        r.cue.action = MtcCue::Action::Stop;
        r.ok = true;
        return r;
    }
    if (verb != QLatin1String("PLAY") && verb != QLatin1String("LOCATE"))
        return fail(QStringLiteral("\"%1\" is no MTC action (PLAY, STOP, LOCATE).").arg(w[1]));
    r.cue.action = verb == QLatin1String("PLAY") ? MtcCue::Action::Play : MtcCue::Action::Locate;
    if (w.size() > 4) return fail(QStringLiteral("An MTC cue has a time and a rate at most."));
    if (w.size() >= 3) {
        if (w.size() == 4) {
            const auto rate = ParseRate(w[3]);
            if (!rate) return fail(QStringLiteral("\"%1\" is no time code rate (24, 25, 29.97df, 30).").arg(w[3]));
            r.cue.rate = *rate;
        } else if (w[2].contains(QLatin1Char(';'))) {
            r.cue.rate = TimecodeRate::Fps2997Drop;
        }
        const auto tc = ParseTimecode(w[2]);
        // Validity is checked against the rate just chosen: "MTC PLAY 01:01:00;00" selects drop
        // frame, where minute 1 has no frame 0, so the cue fails.
        if (!tc || !ValidTimecode(*tc, r.cue.rate))
            return fail(QStringLiteral("\"%1\" is no time code at %2 fps.").arg(w[2], RateText(r.cue.rate)));
        r.cue.tc = *tc;
        r.cue.hasTime = true;
    } else if (r.cue.action == MtcCue::Action::Locate) {
        return fail(QStringLiteral("MTC LOCATE needs a time: \"MTC LOCATE 01:00:10:00\"."));
    }
    r.ok = true;
    return r;
}

}  // namespace nv
