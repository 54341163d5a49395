/*
 * Splits the link's bytes at each separator and keeps the unfinished tail in rest_ between calls;
 * a tail that grows past kMaxRecord is discarded and its size added to dropped_.
 */
#include "vidorra/RecordSplitter.h"

namespace vidorra {
namespace {

bool IsBlank(const QByteArray& record) {
    return record.trimmed().isEmpty();
}

}  // namespace

QList<QByteArray> RecordSplitter::feed(const QByteArray& bytes) {
    QList<QByteArray> records;
    rest_.append(bytes);
    qsizetype start = 0;
    for (qsizetype i = rest_.indexOf(kSeparator); i >= 0; i = rest_.indexOf(kSeparator, start)) {
        QByteArray record = rest_.mid(start, i - start);
        if (!IsBlank(record)) records.append(std::move(record));
        start = i + 1;
    }
    // Only the text after the last separator stays; "ab", separator, "c" leaves "c" for the next
    // feed or takeRest.
    rest_.remove(0, start);
    if (rest_.size() > kMaxRecord) {
        dropped_ += rest_.size();
        rest_.clear();
    }
    return records;
}

QByteArray RecordSplitter::takeRest() {
    QByteArray rest = std::move(rest_);
    rest_.clear();
    return IsBlank(rest) ? QByteArray() : rest;
}

qsizetype RecordSplitter::takeDropped() {
    const qsizetype n = dropped_;
    dropped_ = 0;
    return n;
}

}  // namespace vidorra
