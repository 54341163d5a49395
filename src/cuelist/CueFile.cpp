#include "cuelist/CueFile.h"

namespace nv {

bool CueFile::Open(const QString& path) {
    Close();
    file_.setFileName(path);
    if (file_.open(QIODevice::ReadWrite)) return true;
    return file_.open(QIODevice::ReadOnly);
}

void CueFile::Close() {
    if (file_.isOpen()) file_.close();
}

int CueFile::Count() const {
    if (!IsOpen()) return 0;
    const qint64 n = file_.size() / kCueRecordSize;
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

CueRecord CueFile::Read(int k) {
    CueRecordBytes bytes{};
    if (!file_.seek(qint64(k) * kCueRecordSize) ||
        file_.read(reinterpret_cast<char*>(bytes.data()), kCueRecordSize) != kCueRecordSize)
        throw CueFileError("Read error on cue file record " + std::to_string(k + 1) + ": " +
                           file_.errorString().toStdString());
    return DecodeCueRecord(bytes.data());
}

std::vector<CueRecord> CueFile::ReadAll() {
    const int n = Count();
    std::vector<CueRecord> out;
    out.reserve(n);
    if (!file_.seek(0)) throw CueFileError("Read error on cue file: " + file_.errorString().toStdString());
    const QByteArray all = file_.read(qint64(n) * kCueRecordSize);
    if (all.size() != qint64(n) * kCueRecordSize)
        throw CueFileError("Read error on cue file: " + file_.errorString().toStdString());
    const auto* p = reinterpret_cast<const unsigned char*>(all.constData());
    for (int k = 0; k < n; ++k)
        out.push_back(DecodeCueRecord(p + qint64(k) * kCueRecordSize));
    return out;
}

void CueFile::Write(int k, const CueRecord& record) {
    const CueRecordBytes bytes = EncodeCueRecord(record);
    if (!file_.seek(qint64(k) * kCueRecordSize) ||
        file_.write(reinterpret_cast<const char*>(bytes.data()), kCueRecordSize) != kCueRecordSize)
        throw CueFileError("Write error on cue file record " + std::to_string(k + 1) + ": " +
                           file_.errorString().toStdString());
}

void CueFile::Truncate(int count) {
    if (!file_.resize(qint64(count) * kCueRecordSize))
        throw CueFileError("Could not shorten the cue file: " + file_.errorString().toStdString());
}

void CueFile::Flush() {
    if (!file_.flush()) throw CueFileError("Write error on cue file: " + file_.errorString().toStdString());
}

}  // namespace nv
