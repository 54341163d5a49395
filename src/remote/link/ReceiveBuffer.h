#pragma once
// Sizing a socket's kernel receive buffer. The kernel caps an ordinary request at
// net.core.rmem_max; a process allowed to administer the network (root) may go past that cap, so
// the larger request is tried first and the capped one after it. What the kernel granted is read
// back, because it may be less than asked (and Linux reports twice the asked value, the part it
// keeps for its own bookkeeping included).
//
// Threads: any; touches only the given descriptor.
#include <QtGlobal>

namespace nv {

struct ReceiveBufferSize {
    qint64 asked = 0;
    qint64 granted = 0;   // as the kernel reports it; 0 when it could not be read
    bool forced = false;  // asked past the system cap (the process is allowed to)
};

// Asks for `bytes` of receive buffer on the socket `descriptor`.
ReceiveBufferSize SizeReceiveBuffer(qintptr descriptor, qint64 bytes);

}  // namespace nv
