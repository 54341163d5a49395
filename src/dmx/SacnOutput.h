#pragma once
// The sACN (E1.31) side of the DMX output: the universe goes out as data packets to the
// universe's multicast group, or to one node by unicast. Receivers count a source as gone after
// 2.5 s without a packet, so an unchanged universe is sent again about once a second (Tick), and
// closing sends three packets marked "stream terminated", after which receivers drop our data at
// once instead of holding the last look until their timeout.
//
// The socket and the clock come from the owner: the packets are the same whichever socket carries
// them, and tests run the keep-alive on a clock of their own.
//
// Threads: main thread only.
#include <QHostAddress>
#include <QNetworkInterface>
#include <QString>
#include <QUdpSocket>
#include <cstdint>
#include <functional>

#include "dmx/SacnPackets.h"

namespace nv {

struct SacnSettings {
    bool enabled = false;
    SacnSource source;
    // Empty: multicast to the universe's group; else the IPv4 address of one node.
    QString unicast;
    // Multicast leaves through this interface (a name such as "eth1", or one of its IPv4
    // addresses); empty: the system's choice.
    QString interfaceName;
    std::uint16_t port = kSacnPort;
};

class SacnOutput {
  public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, steady
    static constexpr std::int64_t kKeepAliveMs = 900;
    static constexpr int kTerminationPackets = 3;

    // `socket` must outlive this object; it is bound here when it is not yet.
    SacnOutput(QUdpSocket& socket, Clock clock, SacnSettings settings);

    // Where packets go; false (logged once) when the unicast text is no IPv4 address.
    bool Ready() const { return ready_; }
    QHostAddress Destination() const { return destination_; }
    const SacnSettings& Settings() const { return settings_; }

    // Sends the first 512 bytes of `data` and keeps them for the keep-alive.
    bool Send(const std::uint8_t* data, int size);
    // Sends the last universe again when nothing went out for kKeepAliveMs.
    void Tick();
    // The stream ends: three packets with the last universe, marked terminated. Nothing more is
    // sent afterwards.
    void Terminate();

    // A packet could not be sent (once per run of failures; the text names the destination).
    std::function<void(const QString& text)> onProblem;

  private:
    bool Write(std::uint8_t options);

    QUdpSocket& socket_;
    Clock clock_;
    SacnSettings settings_;
    QHostAddress destination_;
    bool ready_ = false;
    bool terminated_ = false;
    bool sentAny_ = false;
    bool failureLogged_ = false;
    std::uint8_t sequence_ = 0;
    std::int64_t lastSentMs_ = 0;
    std::uint8_t last_[512] = {};
};

// The multicast interface a setting names, by interface name or by one of its addresses; an
// invalid interface when none matches.
QNetworkInterface FindSacnInterface(const QString& text);

}  // namespace nv
