#pragma once
// Names of MIDI ports as the operator sees and the settings keep them. ALSA reports a port as
// "Client:Port 20:0"; the numbers at the end change between boots and plug-ins, so they are left
// out of the name. JACK names ("client:port") are kept as they are.
//
// Threads: any; pure.
#include <QString>
#include <QStringList>

namespace nv {

// The name without ALSA's trailing client and port numbers.
QString MidiPortDisplayName(const QString& reportedName);

// The index in `names` (display names) of the port a saved name means, or -1:
// 1. the same name;
// 2. the same name in another case (names typed by hand, shows made on Windows);
// 3. a saved name without ":" (a device's product name, as Windows calls ports) matches the first
//    port whose client part is that name, case-blind.
int FindMidiPort(const QStringList& names, const QString& saved);

}  // namespace nv
