#pragma once
// This machine's address on the local network, as the About box and the start-up log show it
// (and as the web remote and a second machine use it): the first IPv4 address that is not
// loopback, or 127.0.0.1 when there is none.
#include <QString>

namespace nv {

QString LocalIPAddress();

}  // namespace nv
