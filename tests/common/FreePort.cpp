#include "FreePort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/IniFile.h"

namespace nv::test {

int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

int FreeTcpPorts(int count) {
    // A free port from the kernel as a start, then the next ones tried; a few attempts at most.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int base = FreeUdpPort();
        if (base <= 0 || base + count > 65535) continue;
        bool free = true;
        for (int p = base; p < base + count && free; ++p) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            a.sin_port = htons(static_cast<uint16_t>(p));
            free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            if (fd >= 0) close(fd);
        }
        if (free) return base;
    }
    return 0;
}

void UseFreeOscPort(const QString& iniPath) {
    IniFile ini(iniPath);
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("OSCListen"), FreeUdpPort());
    // The video players' servers listen on fixed ports by default; tests running side by side
    // must not meet there.
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("NetPort"), FreeTcpPorts(2));
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("NetVideo"), FreeTcpPorts(4));
    ini.UpdateFile();
}

}  // namespace nv::test
