#pragma once
// Replaces a file so that, whatever moment the program is killed at, the file holds either its
// old content or the new content whole, never a mix or a cut.
//
// The new content goes to a hidden temporary file in the same folder, which gets the old file's
// mode and (where the system lets us) its owner and group; Commit flushes it to disk, renames it
// over the old file and flushes the folder, so the rename itself survives a power cut. A file that
// is a symbolic link is replaced at the link's target, and the link stays. A write that is not
// committed leaves nothing behind but the old file.
//
// Threads: one object is used from one thread; different objects may write different files at
// once. Two objects writing the same file at once each land whole, the later rename winning.
#include <QByteArray>
#include <QString>

namespace nv {

class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(QString path);
    ~AtomicFileWriter();  // discards an uncommitted write
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file. False, with ErrorString() set, when the folder does not exist
    // or may not be written.
    bool Open();
    // All bytes or false; a failed write makes Commit fail too.
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Puts the new content in place. False, with the old file untouched, when it could not be
    // written to disk or renamed.
    bool Commit();
    // Drops the temporary file; the old file stays as it was.
    void Discard();

    QString ErrorString() const { return error_; }

    // Open, Write and Commit in one call; `error` (when given) says why it failed.
    static bool WriteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

  private:
    bool Fail(const QString& what, int err);

    QString path_;    // the file as named by the caller
    QString target_;  // the file actually replaced (a link's target)
    QString temp_;
    int fd_ = -1;
    bool failed_ = false;
    QString error_;
};

}  // namespace nv
