#include "support/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace nv {
namespace {

QString ErrnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The file a write to `path` must replace: the final target of a link, so the link survives.
QString ReplacedFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) return canonical;
        return info.symLinkTarget();  // a dangling link: its content is created where it points
    }
    return info.absoluteFilePath();
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(QString path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Fail(const QString& what, int err) {
    failed_ = true;
    error_ = what + QStringLiteral(": ") + ErrnoText(err);
    return false;
}

bool AtomicFileWriter::Open() {
    Discard();
    failed_ = false;
    error_.clear();
    target_ = ReplacedFile(path_);
    const QFileInfo info(target_);
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    struct stat old {};
    const bool exists = ::stat(QFile::encodeName(target_).constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        failed_ = true;
        error_ = target_ + QStringLiteral(" is not a plain file");
        return false;
    }
    // The folder would let us replace a file marked read-only; the mark is respected instead.
    if (exists && ::access(QFile::encodeName(target_).constData(), W_OK) != 0)
        return Fail(QStringLiteral("Cannot write ") + target_, errno);
    // A new file is created as any other: 0666 less the user's umask, which open() applies.
    const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
        temp_ = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp") +
                QString::number(QRandomGenerator::global()->generate64(), 36);
        fd_ =
            ::open(QFile::encodeName(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return Fail(QStringLiteral("Cannot create a file in ") + QString::fromLocal8Bit(folder), err);
    }
    if (exists) {
        // Owner first: changing it may clear the set-id bits that the mode then puts back. Only
        // root may give a file away; the group may still be kept when we belong to it.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        }
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            const int err = errno;
            Discard();
            return Fail(QStringLiteral("Cannot give the new file the mode of ") + target_, err);
        }
    }
    return true;
}

bool AtomicFileWriter::Write(const char* data, qint64 size) {
    if (fd_ < 0 || failed_) {
        if (error_.isEmpty()) error_ = QStringLiteral("The file is not open for writing");
        failed_ = true;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(QStringLiteral("Cannot write ") + temp_, errno);
        }
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0 || failed_) {
        if (error_.isEmpty()) error_ = QStringLiteral("The file is not open for writing");
        Discard();
        return false;
    }
    if (::fsync(fd_) != 0) {
        Fail(QStringLiteral("Cannot flush ") + temp_ + QStringLiteral(" to disk"), errno);
        Discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail(QStringLiteral("Cannot close ") + temp_, errno);
        Discard();
        return false;
    }
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0) {
        Fail(QStringLiteral("Cannot put the new file in place of ") + target_, errno);
        Discard();
        return false;
    }
    temp_.clear();
    // The rename lives in the folder: flushing it makes the new name survive a power cut. Some
    // file systems cannot flush a folder; the new content is in place all the same.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        temp_.clear();
    }
}

bool AtomicFileWriter::WriteFile(const QString& path, const QByteArray& bytes, QString* error) {
    AtomicFileWriter writer(path);
    const bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (!ok && error) *error = writer.ErrorString();
    return ok;
}

}  // namespace nv
