#pragma once
// The open cue file: N records of 416 bytes, N = size div 416 (a partial record at the end is
// ignored). Record k is cue line k + 1. Writers seek to a record and rewrite it in place, append
// at N, or cut the file; every change is on disk before the table is reloaded.
//
// Threads: main thread only.
#include <QFile>
#include <QString>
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
    bool IsOpen() const { return file_.isOpen(); }
    bool IsReadOnly() const { return IsOpen() && !(file_.openMode() & QIODevice::WriteOnly); }
    QString Path() const { return file_.fileName(); }
    QString ErrorString() const { return file_.errorString(); }

    // Number of whole records; 0 when the file is not open or its size cannot be read.
    int Count() const;
    qint64 SizeInBytes() const { return IsOpen() ? file_.size() : 0; }

    CueRecord Read(int k);
    // Every whole record in one read: the loader's path for large shows.
    std::vector<CueRecord> ReadAll();
    // Writing at k = Count() appends.
    void Write(int k, const CueRecord& record);
    // Cuts the file to `count` records.
    void Truncate(int count);
    void Flush();

  private:
    QFile file_;
};

}  // namespace nv
