#pragma once
// Cuts the byte stream of the video link into records. Records end with the record separator
// 0x1E; a few commands come raw without one ("stop", "setvol"), so the caller hands over what is
// left after the last separator once the stream has been quiet for a moment (takeRest).
//
// Threads: a plain value; one thread at a time.
#include <QByteArray>
#include <QList>

namespace vidorra {

class RecordSplitter {
  public:
    static constexpr char kSeparator = 0x1E;
    // Beyond this many bytes without a separator the text is no command of ours: it is dropped
    // (the caller logs it) rather than held for ever.
    static constexpr qsizetype kMaxRecord = 64 * 1024;

    // Appends bytes and returns the complete records they finish, without separators. Empty and
    // blank records are left out.
    QList<QByteArray> feed(const QByteArray& bytes);
    // What stands after the last separator, and forgets it.
    QByteArray takeRest();
    bool hasRest() const { return !rest_.isEmpty(); }
    // Bytes dropped because a record grew past kMaxRecord, since the last call.
    qsizetype takeDropped();

  private:
    QByteArray rest_;
    qsizetype dropped_ = 0;
};

}  // namespace vidorra
