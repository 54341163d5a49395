#pragma once
// Time-stamped copies of the open cue file beside it: "<base>yymmddhhmmss.cue", where <base> is
// the cue file's name up to its first ".". The three newest copies are kept. Editor saves ask for
// one every fifth time; opening another file and closing the program force one.
//
// Threads: main thread only.
#include <QDateTime>
#include <QString>
#include <functional>

namespace nv {

class CueBackups {
  public:
    // `now` gives the time stamp; tests pass a fixed clock.
    explicit CueBackups(std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); })
        : now_(std::move(now)) {}

    // Counts a request and makes the copy on every fifth one (`force` makes it now). The cue
    // file must be flushed by the caller. Returns the path of the copy made, or empty when none
    // was due, the file does not exist or the copy failed.
    QString dobackup(const QString& cueFileName, bool force = false);

    int SaveCount() const { return saveCount_; }

  private:
    std::function<QDateTime()> now_;
    int saveCount_ = 0;
};

}  // namespace nv
