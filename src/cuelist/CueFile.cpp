#include "cuelist/CueFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/AtomicFileWriter.h"

namespace nv {

bool CueFile::Open(const QString& path) {
    Close();
    file_->setFileName(path);
    // Unbuffered: a record goes to the kernel in one write, never split by a buffer boundary.
    if (file_->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return true;
    return file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void CueFile::Close() {
    if (file_->isOpen()) file_->close();
}

void CueFile::TakeOver(CueFile& other) {
    Close();
    std::swap(file_, other.file_);
}

int CueFile::Count() const {
    if (!IsOpen()) return 0;
    const qint64 n = file_->size() / kCueRecordSize;
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

QByteArray CueFile::Head(qint64 size) {
    if (!IsOpen() || !file_->seek(0)) return {};
    return file_->read(size);
}

CueRecord CueFile::Read(int k) {
    CueRecordBytes bytes{};
    if (!file_->seek(qint64(k) * kCueRecordSize) ||
        file_->read(reinterpret_cast<char*>(bytes.data()), kCueRecordSize) != kCueRecordSize)
        throw CueFileError("Read error on cue file record " + std::to_string(k + 1) + ": " +
                           file_->errorString().toStdString());
    return DecodeCueRecord(bytes.data());
}

std::vector<CueRecord> CueFile::ReadAll() {
    const int n = Count();
    std::vector<CueRecord> out;
    out.reserve(n);
    if (!file_->seek(0)) throw CueFileError("Read error on cue file: " + file_->errorString().toStdString());
    const QByteArray all = file_->read(qint64(n) * kCueRecordSize);
    if (all.size() != qint64(n) * kCueRecordSize)
        throw CueFileError("Read error on cue file: " + file_->errorString().toStdString());
    const auto* p = reinterpret_cast<const unsigned char*>(all.constData());
    for (int k = 0; k < n; ++k)
        out.push_back(DecodeCueRecord(p + qint64(k) * kCueRecordSize));
    return out;
}

void CueFile::Write(int k, const CueRecord& record) {
    const CueRecordBytes bytes = EncodeCueRecord(record);
    if (!file_->seek(qint64(k) * kCueRecordSize) ||
        file_->write(reinterpret_cast<const char*>(bytes.data()), kCueRecordSize) != kCueRecordSize)
        throw CueFileError("Write error on cue file record " + std::to_string(k + 1) + ": " +
                           file_->errorString().toStdString());
    Sync();
}

void CueFile::WriteRun(int k, const std::vector<CueRecord>& records) {
    if (records.size() > static_cast<std::size_t>(kInPlaceRun))
        throw CueFileError("A run of records too long to write in place");
    const QByteArray bytes = EncodeCueRecords(records);
    if (!file_->seek(qint64(k) * kCueRecordSize) || file_->write(bytes) != bytes.size())
        throw CueFileError("Write error on cue file records " + std::to_string(k + 1) + " to " +
                           std::to_string(k + int(records.size())) + ": " +
                           file_->errorString().toStdString());
    Sync();
}

void CueFile::RewriteAll(const std::vector<CueRecord>& records) {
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
}

void CueFile::Truncate(int count) {
    if (!file_->resize(qint64(count) * kCueRecordSize))
        throw CueFileError("Could not shorten the cue file: " + file_->errorString().toStdString());
    Sync();
}

void CueFile::Flush() {
    if (!file_->flush()) throw CueFileError("Write error on cue file: " + file_->errorString().toStdString());
    Sync();
}

void CueFile::Sync() {
    if (IsOpen() && ::fdatasync(file_->handle()) != 0)
        throw CueFileError(std::string("Could not flush the cue file to disk: ") + std::strerror(errno));
}

}  // namespace nv
