/*
 * Wraps a single-shot QTimer; each expiry calls onTimeout when it is set.
 */
#include "video/OneShotTimer.h"

namespace nv::video {

QtOneShotTimer::QtOneShotTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTimeout) onTimeout();
    });
}

void QtOneShotTimer::Start(int ms) {
    timer_.start(ms);
}

}  // namespace nv::video
