#pragma once
// Cuts the byte stream of a sync connection into lines. A line ends with LF (the peer sends
// CR LF); each line is handed out with its line end, as received. A line that grows past the
// line limit (kMaxLineBytes unless told otherwise; the line end counts) is dropped, together with
// the rest of it up to its line end, so a peer that never ends its line cannot make the buffer grow
// without bound. How the bytes are cut into chunks changes nothing of what comes out.
//
// Threads: plain value, one owner.
#include <QByteArray>
#include <QList>

namespace nv {

class SyncLineReader {
  public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    // `maxLineBytes` below 1 counts as 1.
    explicit SyncLineReader(qsizetype maxLineBytes = kMaxLineBytes);
    qsizetype MaxLineBytes() const { return maxLineBytes_; }

    // Adds received bytes and returns the lines they complete.
    QList<QByteArray> Feed(const QByteArray& bytes);
    // The same, keeping the lines for Next: a reader that runs only a few lines at a time.
    void Take(const QByteArray& bytes);
    // Up to `most` of the lines kept by Take, oldest first.
    QList<QByteArray> Next(int most);
    // Lines kept by Take and not handed out yet.
    qsizetype Ready() const { return ready_.size(); }
    // Lines dropped for their length since the last call (and resets the count).
    int TakeDroppedCount();
    // Bytes held for an unfinished line.
    qsizetype Pending() const { return buffer_.size(); }
    void Clear();

  private:
    qsizetype maxLineBytes_;
    QByteArray buffer_;
    QList<QByteArray> ready_;
    bool discarding_ = false;  // inside an over-long line: skip to its end
    int dropped_ = 0;
};

}  // namespace nv
