#pragma once
// Programs started by tests listen on the OSC port of their settings; tests running side by side
// each give theirs a port of its own, so none of them meets "port in use".
#include <QString>

namespace nv::test {

// A UDP port on loopback that was free a moment ago.
int FreeUdpPort();
// The first of `count` consecutive TCP ports free on this machine now (0 when none was found).
int FreeTcpPorts(int count);

// Writes OSCListen, and the video link's NetPort and NetVideo, as free ports into the settings
// file (created when missing).
void UseFreeOscPort(const QString& iniPath);

}  // namespace nv::test
