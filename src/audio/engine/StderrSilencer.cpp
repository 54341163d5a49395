/*
 * Silences stderr by duplicating descriptor 2, pointing it at /dev/null, and restoring the
 * duplicate on destruction, all under one process-wide mutex.
 */
#include "audio/engine/StderrSilencer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace audio {

namespace {
std::mutex& SilenceMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

StderrSilencer::StderrSilencer() : lock_(SilenceMutex()) {
    // Flushing first sends text already buffered to the real stream.
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
}

StderrSilencer::~StderrSilencer() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, 2);
        close(saved_);
    }
}

}  // namespace audio
