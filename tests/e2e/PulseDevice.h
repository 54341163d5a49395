#pragma once
// Which output device of the engine reaches the PulseAudio server named in this process's
// environment (PULSE_SERVER), as the program will list it.
#include <QString>
#include <utility>

namespace nv::test {

// The device's number and name; number 0 when no device reaches PulseAudio. Makes and frees an
// engine of its own: call it while no other engine is in use.
std::pair<int, QString> PulseDevice();

}  // namespace nv::test
