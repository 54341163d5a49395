/*
 * Builds two tables of QString once, on first use, and returns copies of their entries, so
 * repeated small numbers and single characters share one string each instead of allocating every
 * time.
 */
#include "support/SmallText.h"

#include <array>
#include <vector>

namespace nv {
namespace {
constexpr int kLow = -1000, kHigh = 1000;
}  // namespace

QString NumberText(long long v) {
    static const std::vector<QString> table = [] {
        std::vector<QString> t;
        t.reserve(kHigh - kLow + 1);
        for (int i = kLow; i <= kHigh; ++i)
            t.push_back(QString::number(i));
        return t;
    }();
    // The index is v minus kLow: -1000 maps to 0, and 80 maps to 1080.
    if (v >= kLow && v <= kHigh) return table[static_cast<std::size_t>(v - kLow)];
    return QString::number(v);
}

QString CharText(unsigned char c) {
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[i] = QString(QChar(char16_t(i)));
        return t;
    }();
    return table[c];
}

}  // namespace nv
