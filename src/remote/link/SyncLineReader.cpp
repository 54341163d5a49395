#include "remote/link/SyncLineReader.h"

namespace nv {

SyncLineReader::SyncLineReader(qsizetype maxLineBytes) : maxLineBytes_(maxLineBytes < 1 ? 1 : maxLineBytes) {}

QList<QByteArray> SyncLineReader::Feed(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        if (discarding_) {
            if (lf >= 0) discarding_ = false;
        } else {
            buffer_.append(bytes.constData() + start, end - start);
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

int SyncLineReader::TakeDroppedCount() {
    const int n = dropped_;
    dropped_ = 0;
    return n;
}

void SyncLineReader::Clear() {
    buffer_.clear();
    discarding_ = false;
    dropped_ = 0;
}

}  // namespace nv
