/*
 * Asks the kernel for a receive buffer of `bytes` on the socket. Where the platform defines the
 * forced option it is tried first, and the capped option is used if that fails. The granted size
 * is then read back.
 */
#include "remote/link/ReceiveBuffer.h"

#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace nv {

ReceiveBufferSize SizeReceiveBuffer(qintptr descriptor, qint64 bytes) {
    ReceiveBufferSize result;
    result.asked = bytes;
    const int fd = static_cast<int>(descriptor);
    // The value is clamped to 0..INT_MAX/2 because setsockopt takes an int, and twice the value,
    // as Linux reports it, must still fit the int read back.
    const int value = static_cast<int>(std::clamp<qint64>(bytes, 0, INT_MAX / 2));
#ifdef SO_RCVBUFFORCE
    result.forced = ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &value, sizeof value) == 0;
#endif
    if (!result.forced) (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value);
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0) result.granted = granted;
    return result;
}

}  // namespace nv
