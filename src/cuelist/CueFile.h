#pragma once
// The open cue file: N records of 416 bytes, N = size div 416 (a partial record at the end is
// ignored). Record k is cue line k + 1. Every change is on disk before the call returns, and a
// kill at any moment leaves each record old or new, never torn:
// - one record is rewritten in place, or appended, by a single unbuffered write, then flushed to
//   disk. The kernel takes a write to a plain file whole or not at all, whatever signal kills the
//   program; only a power cut in the middle of the disk's own write could tear it, which no file
//   system promises against for a write in place. Rewriting the whole show for every saved cue
//   would cost a full copy and flush per save for a risk that small. A run of a few neighbouring
//   records (two cues swapped) goes the same way, in one write of under a page;
// - writers that change several records (moves, inserts, deletes, device remapping) hand the whole
//   new list to RewriteAll, which replaces the file atomically, so the show is never half changed.
//
// Every command that changes cues reads the records, writes them and reads the whole show again;
// on a show of thousands of cues decoding the same bytes over and over is most of that. So the
// records as the file held them after the last read or write through this handle are kept, and
// ReadAll answers from them while the file is still the one they came from (same device, inode,
// size and modification time): a file changed by anything else is read from disk again.
//
// Threads: main thread only.
#include <sys/types.h>

#include <QFile>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv {

// An I/O failure of a record read or write. It aborts the command in progress and reaches the
// application's error handler, which backs up the cue file before reporting it.
class CueFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CueFile {
  public:
    CueFile() = default;
    CueFile(const CueFile&) = delete;
    CueFile& operator=(const CueFile&) = delete;

    // Opens for reading and writing; a file the user may only read is opened read-only, so the
    // show still plays (writes then fail with CueFileError). Returns false with ErrorString() set
    // when the file cannot be opened at all.
    bool Open(const QString& path);
    void Close();
    // Takes over the file `other` holds open (closing ours); `other` is left closed.
    void TakeOver(CueFile& other);
    bool IsOpen() const { return file_->isOpen(); }
    bool IsReadOnly() const { return IsOpen() && !(file_->openMode() & QIODevice::WriteOnly); }
    QString Path() const { return file_->fileName(); }
    QString ErrorString() const { return file_->errorString(); }

    // Number of whole records; 0 when the file is not open or its size cannot be read.
    int Count() const;
    qint64 SizeInBytes() const { return IsOpen() ? file_->size() : 0; }

    // Up to `size` bytes from the start of the file, for the format checks.
    QByteArray Head(qint64 size);
    CueRecord Read(int k);
    // Every whole record in one read: the loader's path for large shows.
    std::vector<CueRecord> ReadAll() { return Records(); }
    // The same without a copy: valid until the next call on this file.
    const std::vector<CueRecord>& Records();
    // Writing at k = Count() appends.
    void Write(int k, const CueRecord& record);
    // Records k, k + 1, ... replaced in place by one write, as Write does for one record. Only for
    // a few records (kInPlaceRun): a longer run goes through RewriteAll.
    static constexpr int kInPlaceRun = 8;
    void WriteRun(int k, const std::vector<CueRecord>& records);
    // Replaces the whole file with `records` atomically (see above) and reopens it. A partial
    // record at the end of the old file is dropped.
    void RewriteAll(const std::vector<CueRecord>& records);
    // Cuts the file to `count` records.
    void Truncate(int count);
    void Flush();

  private:
    void Sync();

    // How the file looks now: what tells a change made by anything else.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = -1;
        bool operator==(const Identity&) const = default;
    };
    bool Identify(Identity& id) const;
    // The kept records, when the file is still as they found it.
    bool KnownValid() const;
    // After a read or a write of ours: the file as it is now holds `known_`.
    void Remember();
    void Forget();

    std::unique_ptr<QFile> file_ = std::make_unique<QFile>();
    std::vector<CueRecord> known_;
    Identity knownAs_;
    bool hasKnown_ = false;
};

}  // namespace nv
