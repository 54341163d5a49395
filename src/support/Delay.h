#pragma once
// A pause that keeps the program alive: for the given time the calling thread goes on processing its
// events (timer ticks, sockets, MIDI, the window), so short waits after closing files or starting
// listeners never freeze the show. Handlers may therefore run inside Delay; callers holding
// half-updated state guard it with their own flags.
//
// Threads: meant for the main thread. Without a QCoreApplication it simply sleeps. The terminating
// flag may be set from any thread.

#include <functional>

namespace nv {

// Returns after about `ms` milliseconds, or at once (and early) when the application is terminating:
// the flag below is set, Qt is closing down, or the application's event loop was told to quit.
void Delay(int ms);

// Delays in steps of `stepMs` until `done` holds (true) or `ms` have passed or the application is
// terminating (false). `done` is asked first, so a condition already met costs no wait.
bool DelayUntil(const std::function<bool()>& done, int ms, int stepMs = 10);

// Set by the shutdown code: from then on every Delay returns at once, including those running.
void SetApplicationTerminating(bool terminating = true);
bool ApplicationTerminating();

}  // namespace nv
