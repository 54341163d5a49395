/*
 * Rate-limits notices per kind. Post either logs a notice and puts it first in recent_, or, within
 * holdMs of that kind's last shown notice, counts a fold into it. kinds_ keeps, per kind, the show
 * time, the folds since then and the total that Count returns. RowText flattens a notice into one
 * line.
 */
#include "support/StatusNotices.h"

#include <QTime>
#include <chrono>

#include "support/Log.h"

namespace nv {
namespace {

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A peer decides how long its texts are; the row and the log do not grow with them.
constexpr int kMaxText = 300;

QString Capped(const QString& text) {
    if (text.size() <= kMaxText) return text;
    return text.left(kMaxText) + QStringLiteral("… (%1 characters)").arg(text.size());
}

}  // namespace

StatusNotices::StatusNotices(Clock clock, std::int64_t holdMs, std::size_t keep)
    : clock_(clock ? std::move(clock) : Clock(SteadyMs)), holdMs_(holdMs), keep_(keep ? keep : 1) {}

bool StatusNotices::Post(const QString& kind, const QString& text, NoticeLevel level) {
    const std::int64_t now = clock_();
    KindState& k = kinds_[kind];
    ++k.total;
    // Folds do not move shownAt, so the hold counts from the show. With hold 3000 and a notice
    // shown at 1000, posts at 2000 and 3999 fold (folded 1, then 2). A post at 4000 is shown, and
    // its log line reports the 2 folds.
    if (k.shown && now - k.shownAt < holdMs_) {
        ++k.foldedSinceShown;
        // recent_ is latest first, so the first match is the notice to update. If it has already
        // fallen off the list, only the counts grow.
        for (StatusNotice& n : recent_) {
            if (n.kind != kind) continue;
            n.folded = k.foldedSinceShown;
            if (onChanged) onChanged(n);
            break;
        }
        return false;
    }
    QString line = QStringLiteral("[%1] %2").arg(kind, Capped(text));
    if (k.foldedSinceShown > 0)
        line += QStringLiteral(" (%1 more like the one before were folded)").arg(k.foldedSinceShown);
    LogIfEnabled(line);
    k.shown = true;
    k.shownAt = now;
    k.foldedSinceShown = 0;
    recent_.push_front(StatusNotice{kind, Capped(text), level, now, 0});
    while (recent_.size() > keep_)
        recent_.pop_back();
    if (onChanged) onChanged(recent_.front());
    return true;
}

std::int64_t StatusNotices::Count(const QString& kind) const {
    const auto it = kinds_.find(kind);
    return it == kinds_.end() ? 0 : it->second.total;
}

QString StatusNotices::RowText(const StatusNotice& n) {
    QString t = n.text;
    t.replace(QStringLiteral("\n\r"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (n.folded > 0) t += QStringLiteral(" (+%1 more)").arg(n.folded);
    return t;
}

}  // namespace nv
