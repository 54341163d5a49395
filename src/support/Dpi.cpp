/*
 * Keeps the screen density in an atomic integer and scales pixel sizes by it.
 */
#include "support/Dpi.h"

#include <atomic>

namespace nv {
namespace {
std::atomic<int> gScreenDpi{96};
}  // namespace

void SetScreenDpi(int dpi) {
    if (dpi > 0) gScreenDpi.store(dpi, std::memory_order_relaxed);
}

int ScreenDpi() {
    return gScreenDpi.load(std::memory_order_relaxed);
}

int ScaleForDPI(int n, int dpi) {
    const long long product = static_cast<long long>(n) * dpi;
    // Adds half of 96 before dividing: 1 at 144 dpi gives (144+48)/96 = 2.
    const long long half = product >= 0 ? 48 : -48;
    return static_cast<int>((product + half) / 96);
}

}  // namespace nv
