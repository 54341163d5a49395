#pragma once
// Thin adapters between the codec's byte vectors and Qt's QByteArray, for the socket side.
#include <QByteArray>
#include <cstdint>
#include <span>
#include <vector>

namespace nv {

// A view of the array's bytes, valid while the array lives unchanged.
inline std::span<const std::uint8_t> OSCBytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

inline QByteArray ToQByteArray(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace nv
