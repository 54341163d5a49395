/*
 * Keeps one open file of fixed-size cue records and reads, writes, truncates or wholly replaces
 * them, with every change forced to disk by `fdatasync` before the call returns. Decoded records
 * from the last read or write through this handle are kept in `known_`, tagged with the file's
 * device, inode, size and modification time from `fstat`. `Records` answers from them only while
 * that identity still matches. Each writing method first works out whether the kept records can
 * follow the change, clears `hasKnown_` so a throw leaves them unusable, and writes. It then
 * either patches `known_` and calls `Remember`, or drops them with `Forget`.
 */
#include "cuelist/CueFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/AtomicFileWriter.h"

namespace nv {

// Fails when nothing is open or `fstat` fails. The time is folded into one nanosecond count, so 12
// s plus 500 ns gives 12000000500, and a change within the same second still differs when the file
// system keeps sub-second times.
bool CueFile::Identify(Identity& id) const {
    struct stat st {};
    if (!IsOpen() || ::fstat(file_->handle(), &st) != 0) return false;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Any failure to identify the file now counts as a change, so the kept records are then never
// served.
bool CueFile::KnownValid() const {
    Identity now;
    return hasKnown_ && Identify(now) && now == knownAs_;
}

// Must run after our own write, because the write itself changed size and time. If the file cannot
// be identified, the kept records are dropped rather than left without an identity.
void CueFile::Remember() {
    hasKnown_ = Identify(knownAs_);
    if (!hasKnown_) known_.clear();
}

void CueFile::Forget() {
    hasKnown_ = false;
    known_.clear();
}

bool CueFile::Open(const QString& path) {
    // Closing first drops the kept records, since the new path may name a different file.
    Close();
    file_->setFileName(path);
    // Unbuffered: a record goes to the kernel in one write, never split by a buffer boundary.
    if (file_->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return true;
    // Reached only when read-write fails; if this fails too, the result is false and the error
    // text comes from this attempt.
    return file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void CueFile::Close() {
    if (file_->isOpen()) file_->close();
    Forget();
}

void CueFile::TakeOver(CueFile& other) {
    // The same file opened again (a show read again after a change of ours): the records kept for
    // it still hold.
    Identity theirs;
    // Decided before `Close`, which clears `known_`. That is why the records are moved out first
    // and restored below only when `other` brings none of its own.
    const bool same = KnownValid() && other.Identify(theirs) && theirs == knownAs_;
    std::vector<CueRecord> keep;
    if (same) keep = std::move(known_);
    const Identity keptAs = knownAs_;
    Close();
    // After the swaps `other` holds our closed file with nothing kept, because `Close` already
    // emptied `known_` and cleared `hasKnown_`.
    std::swap(file_, other.file_);
    std::swap(known_, other.known_);
    std::swap(knownAs_, other.knownAs_);
    std::swap(hasKnown_, other.hasKnown_);
    if (same && !hasKnown_) {
        known_ = std::move(keep);
        knownAs_ = keptAs;
        hasKnown_ = true;
    }
}

int CueFile::Count() const {
    if (!IsOpen()) return 0;
    // Integer division drops a partial record: with 416-byte records, a size of 1000 gives 2
    // records and the last 168 bytes are ignored.
    const qint64 n = file_->size() / kCueRecordSize;
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

QByteArray CueFile::Head(qint64 size) {
    if (!IsOpen() || !file_->seek(0)) return {};
    return file_->read(size);
}

CueRecord CueFile::Read(int k) {
    CueRecordBytes bytes{};
    // A short read, at or past the end or on a partial record, throws. The message numbers records
    // from 1, as cue lines. The kept records are not touched.
    if (!file_->seek(qint64(k) * kCueRecordSize) ||
        file_->read(reinterpret_cast<char*>(bytes.data()), kCueRecordSize) != kCueRecordSize)
        throw CueFileError("Read error on cue file record " + std::to_string(k + 1) + ": " +
                           file_->errorString().toStdString());
    return DecodeCueRecord(bytes.data());
}

const std::vector<CueRecord>& CueFile::Records() {
    if (KnownValid()) return known_;
    // Dropped before reading, so a throw part way through leaves nothing kept.
    Forget();
    // The count is taken once. A file that shrinks during the loop gives a short read and throws.
    const int n = Count();
    std::vector<CueRecord> out;
    out.reserve(n);
    if (!file_->seek(0)) throw CueFileError("Read error on cue file: " + file_->errorString().toStdString());
    // A few hundred records at a time: a large show is not copied whole into a buffer first.
    constexpr int kBlock = 256;
    QByteArray block(qsizetype(kBlock) * kCueRecordSize, Qt::Uninitialized);
    for (int k = 0; k < n; k += kBlock) {
        // The last block takes what is left: 600 records read as 256, 256 and 88.
        const qint64 want = qint64(std::min(kBlock, n - k)) * kCueRecordSize;
        if (file_->read(block.data(), want) != want)
            throw CueFileError("Read error on cue file: " + file_->errorString().toStdString());
        const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
        for (qint64 at = 0; at < want; at += kCueRecordSize)
            out.push_back(DecodeCueRecord(p + at));
    }
    known_ = std::move(out);
    // The returned reference points into `known_` and stays valid only until the next call that
    // changes it.
    Remember();
    return known_;
}

void CueFile::Write(int k, const CueRecord& record) {
    // Until the write is through the kept records are not the file's.
    const bool known = KnownValid() && k >= 0 && std::size_t(k) <= known_.size();
    hasKnown_ = false;
    const CueRecordBytes bytes = EncodeCueRecord(record);
    if (!file_->seek(qint64(k) * kCueRecordSize) ||
        file_->write(reinterpret_cast<const char*>(bytes.data()), kCueRecordSize) != kCueRecordSize)
        throw CueFileError("Write error on cue file record " + std::to_string(k + 1) + ": " +
                           file_->errorString().toStdString());
    Sync();
    if (!known) return Forget();
    // Kept as a read would give it back (texts cut and in the file's character set).
    CueRecord stored = DecodeCueRecord(bytes.data());
    if (std::size_t(k) == known_.size())
        known_.push_back(std::move(stored));
    else
        known_[std::size_t(k)] = std::move(stored);
    Remember();
}

void CueFile::WriteRun(int k, const std::vector<CueRecord>& records) {
    // At most `kInPlaceRun` records go in one write. The kept records follow only when the whole
    // run lies inside them; a run reaching past their end drops them.
    if (records.size() > static_cast<std::size_t>(kInPlaceRun))
        throw CueFileError("A run of records too long to write in place");
    const bool known = KnownValid() && k >= 0 && std::size_t(k) + records.size() <= known_.size();
    hasKnown_ = false;
    const QByteArray bytes = EncodeCueRecords(records);
    if (!file_->seek(qint64(k) * kCueRecordSize) || file_->write(bytes) != bytes.size())
        throw CueFileError("Write error on cue file records " + std::to_string(k + 1) + " to " +
                           std::to_string(k + int(records.size())) + ": " +
                           file_->errorString().toStdString());
    Sync();
    if (!known) return Forget();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (std::size_t i = 0; i < records.size(); ++i)
        known_[std::size_t(k) + i] = DecodeCueRecord(p + qint64(i) * kCueRecordSize);
    Remember();
}

void CueFile::RewriteAll(const std::vector<CueRecord>& records) {
    // Needs a file open for writing. The new content is written whole to the same path and
    // replaces the old one there.
    if (!IsOpen()) throw CueFileError("No cue file is open to write");
    if (IsReadOnly()) throw CueFileError("The cue file may only be read: " + Path().toStdString());
    const QByteArray bytes = EncodeCueRecords(records);
    const QString path = Path();
    QString error;
    if (!AtomicFileWriter::WriteFile(path, bytes, &error))
        throw CueFileError("Could not save the cue file: " + error.toStdString());
    // The handle still reads the old file, which the rename has replaced.
    if (!Open(path))
        throw CueFileError("Could not reopen the saved cue file: " + ErrorString().toStdString());
    // Kept as a read would give them back. The room kept spare lets a show that grows by a paste
    // at a time keep its block.
    if (known_.capacity() < records.size()) known_.reserve(records.size() + records.size() / 8 + 64);
    known_.assign(records.begin(), records.end());
    for (CueRecord& r : known_)
        r = StoredForm(std::move(r));
    Remember();
}

void CueFile::Truncate(int count) {
    // The kept records follow only a cut to at most their size; any other count drops them.
    const bool known = KnownValid() && count >= 0 && std::size_t(count) <= known_.size();
    hasKnown_ = false;
    if (!file_->resize(qint64(count) * kCueRecordSize))
        throw CueFileError("Could not shorten the cue file: " + file_->errorString().toStdString());
    Sync();
    if (!known) return Forget();
    known_.resize(std::size_t(count));
    Remember();
}

void CueFile::Flush() {
    // Pushes Qt's buffer to the kernel, then the data to disk.
    if (!file_->flush()) throw CueFileError("Write error on cue file: " + file_->errorString().toStdString());
    Sync();
}

void CueFile::Sync() {
    // Does nothing when no file is open. A failure throws with the system's message for `errno`.
    if (IsOpen() && ::fdatasync(file_->handle()) != 0)
        throw CueFileError(std::string("Could not flush the cue file to disk: ") + std::strerror(errno));
}

}  // namespace nv
