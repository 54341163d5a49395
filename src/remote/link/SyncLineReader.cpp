/*
 * Cuts bytes at LF into whole lines. An unfinished line waits in buffer_, and a line that outgrows
 * the limit switches the reader into a discard state until its LF. Take and Next queue the lines
 * so the caller can hand them out a few at a time.
 */
#include "remote/link/SyncLineReader.h"

#include <algorithm>

namespace nv {

SyncLineReader::SyncLineReader(qsizetype maxLineBytes) : maxLineBytes_(maxLineBytes < 1 ? 1 : maxLineBytes) {}

QList<QByteArray> SyncLineReader::Feed(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    // Each pass takes one piece: up to and including the next LF, or the rest of the chunk when no
    // LF is left.
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        if (discarding_) {
            if (lf >= 0) discarding_ = false;
        } else {
            buffer_.append(bytes.constData() + start, end - start);
            // The limit counts the line end. With a limit of 4, "abc\r\n" is 5 bytes and is
            // dropped. Skipping continues only when no LF has arrived yet.
            if (buffer_.size() > maxLineBytes_) {
                buffer_.clear();
                ++dropped_;
                discarding_ = lf < 0;
            } else if (lf >= 0) {
                lines.append(buffer_);
                buffer_.clear();
            }
        }
        start = end;
    }
    return lines;
}

void SyncLineReader::Take(const QByteArray& bytes) {
    ready_.append(Feed(bytes));
}

QList<QByteArray> SyncLineReader::Next(int most) {
    // A negative `most` counts as 0.
    const qsizetype n = std::min<qsizetype>(std::max(0, most), ready_.size());
    QList<QByteArray> out = ready_.mid(0, n);
    ready_.remove(0, n);
    return out;
}

int SyncLineReader::TakeDroppedCount() {
    const int n = dropped_;
    dropped_ = 0;
    return n;
}

void SyncLineReader::Clear() {
    buffer_.clear();
    ready_.clear();
    discarding_ = false;
    dropped_ = 0;
}

}  // namespace nv
