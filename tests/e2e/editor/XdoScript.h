#pragma once
// Drives the real window on an X server as a person would, with xdotool: keys and clicks go
// through the X server to whichever window has the focus. The window's own modal loops (the cue
// editor, a question) run inside the event loop, so a scenario is a list of steps, each run once
// its condition holds, polled from a timer that keeps ticking inside those loops.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace nv::test {

// Runs xdotool with `args` and waits for it (the X events it made are handled afterwards).
inline bool Xdo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// A click (or `count` clicks, `gapMs` apart) of the left button at `local` in `w`.
inline bool XdoClick(QWidget* w, QPoint local = QPoint(-1, -1), int count = 1, int gapMs = 80) {
    if (local.x() < 0) local = w->rect().center();
    const QPoint at = w->mapToGlobal(local);
    return Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                QStringLiteral("--delay"), QString::number(gapMs), QStringLiteral("1")});
}

inline bool XdoKey(const QString& keys) {
    return Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
}

inline bool XdoType(const QString& text) {
    return Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), text});
}

class XdoScript {
  public:
    struct Step {
        std::string what;
        std::function<bool()> ready;  // null: at once
        std::function<void()> act;
    };

    void Add(std::string what, std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    }

    // Runs the steps in order, each within `stepMs` of the one before. True when all ran; else
    // `Failed()` names the step whose condition never held.
    bool Run(int stepMs = 15000) {
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer since;
        since.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (busy_ || next_ >= steps_.size() || !failed_.empty()) return;
            Step& s = steps_[next_];
            if (s.ready && !s.ready()) {
                if (since.elapsed() > stepMs) failed_ = s.what;
                return;
            }
            busy_ = true;
            ++next_;
            since.restart();
            if (s.act) s.act();
            busy_ = false;
        });
        poll.start();
        QElapsedTimer total;
        total.start();
        while (next_ < steps_.size() && failed_.empty() && total.elapsed() < stepMs * int(steps_.size() + 1))
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // A step whose action ran a modal loop ends when that loop ends.
        while (busy_ && total.elapsed() < stepMs * int(steps_.size() + 1))
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        poll.stop();
        return next_ >= steps_.size() && failed_.empty() && !busy_;
    }
    const std::string& Failed() const { return failed_; }

  private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool busy_ = false;
    std::string failed_;
};

}  // namespace nv::test
