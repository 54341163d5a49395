/*
 * A panel listing the cues that are running, playing or paused, refreshed every 200 ms from
 * ShowControl. A fixed set of kShownAtMost line widgets is built once, then filled or hidden;
 * entries beyond that count are not shown. Entries gathers one record per active row. Times come
 * from the audio stream position where there is one; otherwise they are copied from the list's
 * run-timer cells. Refresh maps the records onto the lines and shows "Nothing is playing" when
 * there are none.
 */
#include "app/ui/RunningCues.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/ui/SchemeColours.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"

namespace nv {
namespace {

constexpr int kRefreshMs = 200;
// The bars run from 0 to 1000, for finer steps than a percentage.
constexpr int kBarSteps = 1000;

QString Clock(double seconds) {
    // A negative value marks an unknown time.
    if (seconds < 0) return QStringLiteral("--:--");
    // Whole seconds, rounded down: 59.9 s shows as 59 seconds.
    return MinutesSecondsText(static_cast<int>(std::floor(seconds)));
}

}  // namespace

RunningCues::RunningCues(ShowControl& show, QWidget* parent) : QWidget(parent), show_(show) {
    setObjectName(QStringLiteral("RunningCues"));
    setFocusPolicy(Qt::NoFocus);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    idle_ = new QLabel(tr("Nothing is playing"), this);
    idle_->setObjectName(QStringLiteral("RunningIdle"));
    layout_->addWidget(idle_);
    for (int i = 0; i < kShownAtMost; ++i) {
        Line l;
        l.box = new QWidget(this);
        auto* g = new QGridLayout(l.box);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(6);
        g->setVerticalSpacing(0);
        l.name = new QLabel(l.box);
        l.name->setObjectName(QStringLiteral("RunningName%1").arg(i));
        l.times = new QLabel(l.box);
        l.times->setObjectName(QStringLiteral("RunningTimes%1").arg(i));
        l.bar = new QProgressBar(l.box);
        l.bar->setObjectName(QStringLiteral("RunningBar%1").arg(i));
        l.bar->setRange(0, kBarSteps);
        l.bar->setTextVisible(false);
        l.bar->setMaximumHeight(8);
        g->addWidget(l.name, 0, 0);
        g->addWidget(l.times, 0, 1, Qt::AlignRight);
        g->addWidget(l.bar, 1, 0, 1, 2);
        l.box->hide();
        layout_->addWidget(l.box);
        lines_.push_back(l);
    }
    layout_->addStretch();
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    timer_->start();
    // Refresh does nothing while the panel is hidden; the timer keeps firing and fills the lines
    // once it is shown.
    Refresh();
}

void RunningCues::SetColours(const SchemeColours& c) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(c.timeText));
    setPalette(p);
}

std::vector<RunningCues::Entry> RunningCues::Entries() const {
    std::vector<Entry> out;
    CueList& cues = show_.Cues();
    const auto& rt = cues.Runtime();
    // Rows 0 to LastRow inclusive; rows that fail ValidRow are skipped.
    for (int row = 0; row <= show_.LastRow(); ++row) {
        if (!show_.ValidRow(row)) continue;
        const auto i = static_cast<std::size_t>(row);
        const bool playing = show_.MixerPlaying(row);
        const bool paused = show_.MixerPaused(row);
        // A row is listed when it is marked running or its mixer reports playing or paused.
        if (!rt.CueRunning[i] && !playing && !paused) continue;
        Entry e;
        e.row = row;
        e.name = cues.CueName(row);
        e.paused = paused;
        const audio::DWORD ch = rt.CueStream[i];
        // QWORD(-1) stands for "no position", both when the row has no stream and when the call
        // returns it.
        const audio::QWORD bytes = ch ? audio::ChannelGetPosition(ch, audio::POS_BYTE) : audio::QWORD(-1);
        if (ch && bytes != static_cast<audio::QWORD>(-1) && (playing || paused)) {
            const double start = StrToFloatSafe(show_.Cell(CueCol::StartTime, row));
            const double stop = StrToFloatSafe(show_.Cell(CueCol::StopTime, row));
            // CueLength is used when positive, otherwise stop minus start. Example: start 10, stop
            // 70 gives 60; a stream position of 25 s gives played 15 and left 45.
            const double length = rt.CueLength[i] > 0 ? rt.CueLength[i] : stop - start;
            e.played = std::max(0.0, audio::ChannelBytes2Seconds(ch, bytes) - start);
            // left stays at -1 when no length is known, which shows as "--:--".
            e.left = length > 0 ? std::max(0.0, length - e.played) : -1;
            e.playedText = Clock(e.played);
            e.leftText = Clock(e.left);
        } else {
            // A delay, a video cue: the times the run timer shows in the list.
            e.played = e.left = -1;
            // Columns 3 and 4 of the grid hold the played and left times that the list shows.
            e.playedText = cues.Grid().Cell(3, row).text;
            e.leftText = cues.Grid().Cell(4, row).text;
        }
        out.push_back(e);
    }
    return out;
}

void RunningCues::Refresh() {
    if (!isVisible()) return;
    const std::vector<Entry> entries = Entries();
    idle_->setVisible(entries.empty());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        if (i >= entries.size()) {
            l.box->hide();
            continue;
        }
        const Entry& e = entries[i];
        // Rows are shown numbered from 1.
        l.name->setText(QStringLiteral("%1  %2%3").arg(e.row + 1).arg(e.name, e.paused ? tr(" (paused)") : QString()));
        l.times->setText(QStringLiteral("%1 / -%2").arg(e.playedText, e.leftText));
        // The bar is shown only when both times are known and their sum is positive. Example:
        // played 15, left 45 gives 1000 × 15 / 60 = 250.
        const bool measured = e.played >= 0 && e.left >= 0 && e.played + e.left > 0;
        l.bar->setVisible(measured);
        if (measured) l.bar->setValue(static_cast<int>(std::lround(kBarSteps * e.played / (e.played + e.left))));
        l.box->show();
    }
}

}  // namespace nv
