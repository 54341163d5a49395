#pragma once
// Hand-written OSC bytes for the codec tests: string literals with embedded NULs ("..."sv).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv::osctest {

inline std::vector<std::uint8_t> Bytes(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline std::string Text(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

}  // namespace nv::osctest
