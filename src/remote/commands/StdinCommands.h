#pragma once
// Text commands typed on the terminal (or piped in) for the headless program: every line read
// from a file descriptor, standard input by default, goes to a callback, normally the command
// processor's ProcessMsg.
//
// Reading never blocks the event loop: a socket notifier reports when the descriptor has data and
// each report reads once. Lines are decoded as UTF-8 and handed over without their line end (LF,
// or CR LF). A line longer than kMaxLineBytes is dropped whole rather than run cut short, and
// memory stays bounded whatever arrives. At the end of input reading stops; the program goes on.
//
// Threads: create, use and destroy on one thread with a Qt event loop (the main thread). The
// callbacks run on that thread. While a line's callback runs (it may run nested event loops)
// no further input is read, so lines are handled strictly one after another; the object may be
// destroyed from inside a callback.
#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace nv {

class StdinCommands {
  public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    // `onLine` receives each line; `onEnd`, when given, is called once at the end of input (or
    // when the descriptor cannot be read). The descriptor is not closed by this class.
    explicit StdinCommands(std::function<void(const QString&)> onLine, int fd = 0,
                           std::function<void()> onEnd = {});
    ~StdinCommands();

    StdinCommands(const StdinCommands&) = delete;
    StdinCommands& operator=(const StdinCommands&) = delete;

    // True once the end of input was reached.
    bool AtEnd() const { return atEnd_; }
    // Lines dropped for being too long.
    qint64 DroppedLines() const { return dropped_; }

  private:
    void ReadAvailable();
    void Take(const char* data, qsizetype size);
    void EndLine();
    // False when the object was destroyed by a callback.
    bool DeliverLines();
    void Finish();

    std::function<void(const QString&)> onLine_;
    std::function<void()> onEnd_;
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray partial_;
    std::deque<QByteArray> lines_;
    bool discarding_ = false;
    bool delivering_ = false;
    bool atEnd_ = false;
    qint64 dropped_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace nv
