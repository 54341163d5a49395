#pragma once
// Builds record bytes field by field at their file offsets, independently of the codec, so the
// codec tests compare against the file layout itself.
#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <string>

namespace nv::test {

class RecordBytes {
  public:
    explicit RecordBytes(int size = 416) : bytes_(size, '\0') {}

    RecordBytes& Str(int offset, const std::string& latin1) {
        bytes_[offset] = static_cast<char>(latin1.size());
        std::memcpy(bytes_.data() + offset + 1, latin1.data(), latin1.size());
        return *this;
    }
    // A length byte with no regard for the field's capacity, to fake damaged files.
    RecordBytes& RawLength(int offset, unsigned char length) {
        bytes_[offset] = static_cast<char>(length);
        return *this;
    }
    template <typename T>
    RecordBytes& Put(int offset, T v) {
        std::memcpy(bytes_.data() + offset, &v, sizeof v);
        return *this;
    }
    RecordBytes& I32(int offset, std::int32_t v) { return Put(offset, v); }
    RecordBytes& I16(int offset, std::int16_t v) { return Put(offset, v); }
    RecordBytes& F32(int offset, float v) { return Put(offset, v); }
    RecordBytes& F64(int offset, double v) { return Put(offset, v); }
    RecordBytes& U8(int offset, unsigned char v) { return Put(offset, v); }

    const QByteArray& bytes() const { return bytes_; }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.constData()); }

  private:
    QByteArray bytes_;
};

}  // namespace nv::test
