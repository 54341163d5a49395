/*
 * Keeps one UDP socket for Art-Net. SendArtDMX checks the node address and writes ArtDmx frames,
 * and PollForNodes sends an ArtPoll and arms a single-shot timer. Replies come through readyRead
 * into ReadDatagrams, where each recognised packet adds a new node address to nodes_. FinishPoll
 * runs on the first reply or on the timeout; it hands the list to the stored callback and clears
 * that callback.
 */
#include "dmx/TMArtnetDecoder.h"

#include <QNetworkDatagram>

#include "dmx/ArtNetPackets.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

TMArtnetDecoder::TMArtnetDecoder(OperatorPort& op, std::uint16_t bindPort, std::uint16_t destinationPort)
    : op_(op), destinationPort_(destinationPort) {
    bound_ = socket_.bind(QHostAddress::AnyIPv4, bindPort);
    if (!bound_) {
        op_.ShowError(QStringLiteral("Could not start ArtNet"),
                      QStringLiteral("The ArtNet port is already in use. You'll need to change it."));
        // Frames can still go out from a port of the system's choice; only poll answers are lost.
        if (!socket_.bind(QHostAddress::AnyIPv4, 0))
            Log(QStringLiteral("Art-Net: no UDP socket could be opened: ") + socket_.errorString());
    }
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { ReadDatagrams(); });
    pollTimer_.setSingleShot(true);
    QObject::connect(&pollTimer_, &QTimer::timeout, [this] { FinishPoll(); });
}

bool TMArtnetDecoder::SendArtDMX(const QString& destination, int subnet, int universe,
                                 const std::uint8_t* data, int size) {
    const QString text = destination.trimmed();
    QHostAddress address;
    // Art-Net runs over IPv4 only.
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        text.count(QLatin1Char('.')) != 3) {
        // Keeping the last bad text means each new bad address is logged once. A valid address
        // clears it, so the same bad text is logged again if it comes back later.
        if (badAddressLogged_ != text) {
            badAddressLogged_ = text;
            Log(QStringLiteral("Art-Net: '") + text +
                QStringLiteral("' is no IP address of a node: DMX not sent"));
        }
        return false;
    }
    badAddressLogged_.clear();
    const QByteArray packet = BuildArtDmx(subnet, universe, data, size);
    if (socket_.writeDatagram(packet, address, destinationPort_) != packet.size()) {
        // The operator hears of it once; frames keep being tried, and the next one that goes
        // out ends the spell.
        if (!sendFailureLogged_) {
            sendFailureLogged_ = true;
            Log(QStringLiteral("Art-Net: a frame to ") + text + QStringLiteral(" was not sent: ") +
                socket_.errorString());
            op_.ShowError(QStringLiteral("ArtNet connection problem"),
                          QStringLiteral("What happened? The connection to the DMX interface went away!\n\r"
                                         "Please check it and restart the program."));
        }
        return false;
    }
    sendFailureLogged_ = false;
    return true;
}

void TMArtnetDecoder::DoArtPoll(const QHostAddress& destination) {
    socket_.writeDatagram(CreateArtPoll(), destination, destinationPort_);
}

void TMArtnetDecoder::PollForNodes(const QHostAddress& destination, int timeoutMs,
                                   std::function<void(const QStringList&)> done) {
    // If a poll is still waiting, its callback is dropped without being called, and the timer
    // restarts with the new timeout.
    pollDone_ = std::move(done);
    pollTimer_.start(timeoutMs);
    DoArtPoll(destination);
}

void TMArtnetDecoder::ReadDatagrams() {
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        const QByteArray packet = d.data();
        // Every pending datagram is read, so packets that are not recognised are thrown away.
        if (isArtPoll(packet)) ParseArtPoll(packet);
    }
}

void TMArtnetDecoder::ParseArtPoll(const QByteArray& packet) {
    const auto address = ArtPollReplyAddress(packet);
    if (!address) return;
    // An address already in the list is not added again, so the list keeps the order of first
    // answers.
    if (!nodes_.contains(*address)) {
        nodes_.append(*address);
        LogIfEnabled(QStringLiteral("Art-Net node found: ") + *address);
    }
    // Any valid reply ends a running poll, even one from a node already known.
    if (pollTimer_.isActive()) FinishPoll();
}

void TMArtnetDecoder::FinishPoll() {
    pollTimer_.stop();
    // The callback is moved out and cleared before it runs. A callback that starts a new poll
    // therefore keeps its own new callback, and a later timeout finds nothing to call.
    auto done = std::move(pollDone_);
    pollDone_ = nullptr;
    if (done) done(nodes_);
}

}  // namespace nv
