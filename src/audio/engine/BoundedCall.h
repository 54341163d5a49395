#pragma once
// Runs a call that may never return (a sound server that died can leave a PortAudio call waiting for
// ever) on a helper thread, and waits for it only so long.
//
// Threads: any non-real-time thread. The helper thread is detached: when the wait gives up, the call
// goes on by itself and, once it returns, runs `orphaned` on the helper thread (to undo or free what
// the call made, since nobody is waiting for its result any more).
#include <chrono>
#include <functional>

namespace audio {

// True when `call` returned within `timeout`.
bool RunBounded(std::function<void()> call, std::chrono::milliseconds timeout,
                std::function<void()> orphaned = {});

// Helper threads still inside a call that was given up on.
int AbandonedCalls();

}  // namespace audio
