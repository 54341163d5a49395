/*
 * Polls a status callback every 100 ms and shows the source, time and state on a label coloured by
 * state, hiding itself while the source is "None".
 */
#include "app/ui/TimecodeDisplay.h"

#include <QTimer>

namespace nv {

TimecodeDisplay::TimecodeDisplay(std::function<TimecodeStatus()> status, QWidget* parent)
    : QLabel(parent), status_(std::move(status)) {
    setObjectName(QStringLiteral("TimecodeDisplay"));
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setFamily(QStringLiteral("monospace"));
    f.setBold(true);
    setFont(f);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    timer_->start();
    // Fills the label at once instead of waiting for the first 100 ms tick.
    Refresh();
}

void TimecodeDisplay::Refresh() {
    // Without a callback, the label keeps whatever it showed last.
    if (!status_) return;
    const TimecodeStatus s = status_();
    if (s.source == QLatin1String("None")) {
        hide();
        return;
    }
    // Grey covers every state not named in the switch below.
    const char* colour = "#808080";  // no code yet, stopped
    switch (s.state) {
        case TimecodeState::Locked: colour = "#00A000"; break;
        case TimecodeState::Freewheel: colour = "#D08000"; break;
        case TimecodeState::Lost: colour = "#C00000"; break;
        default: break;
    }
    setText(s.source + QLatin1Char(' ') + s.time + QLatin1Char(' ') + QString::fromLatin1(TimecodeStateName(s.state)));
    setToolTip(tr("Time code from %1 at %2 fps").arg(s.source, s.rate));
    setStyleSheet(QStringLiteral("background-color: %1; color: white; padding: 1px 4px;").arg(QLatin1String(colour)));
    // Undoes the hide done while the source was "None".
    show();
}

}  // namespace nv
