#pragma once
// What the program tells the operator without stopping anybody: a problem caused by a peer or a
// remote input (a video player that went away, a remote command that could not be recognised, a
// refused connection) or what a part of the program really does now (the sound output, the
// timecode source). A notice never waits for a click: it is logged and shown in the window's status
// row (standard error without a window), latest first.
//
// A peer can send the same fault thousands of times a second, so each kind is shown at most once per
// hold time: repeats within it are counted, folded into the row ("(+N more)") and summed up in the
// log with the next notice of that kind that is shown.
//
// Threads: main thread only.
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

namespace nv {

enum class NoticeLevel { Info, Warning, Error };

struct StatusNotice {
    QString kind;  // groups notices for the rate limit: "video", "osc", "web", "output", …
    QString text;
    NoticeLevel level = NoticeLevel::Warning;
    std::int64_t atMs = 0;  // on the notices' clock
    int folded = 0;         // repeats of this kind folded into it since it was shown
};

class StatusNotices {
  public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, steady

    // `clock` defaults to a steady clock; `holdMs` is the time during which repeats of a kind fold.
    explicit StatusNotices(Clock clock = {}, std::int64_t holdMs = 3000, std::size_t keep = 100);

    // Logs and shows the notice, or folds it into the last shown one of its kind. Returns true when it
    // was shown.
    bool Post(const QString& kind, const QString& text, NoticeLevel level = NoticeLevel::Warning);

    // Latest first, at most `keep`.
    const std::deque<StatusNotice>& Recent() const { return recent_; }
    // Every notice posted of a kind, shown or folded.
    std::int64_t Count(const QString& kind) const;
    // Called after a notice was shown or a fold changed the latest one of its kind.
    std::function<void(const StatusNotice&)> onChanged;

    // The line the status row shows for a notice.
    static QString RowText(const StatusNotice& notice);

  private:
    struct KindState {
        std::int64_t shownAt = 0;
        bool shown = false;
        int foldedSinceShown = 0;
        std::int64_t total = 0;
    };
    Clock clock_;
    std::int64_t holdMs_;
    std::size_t keep_;
    std::deque<StatusNotice> recent_;
    std::map<QString, KindState> kinds_;
};

}  // namespace nv
