#pragma once
// The program's OSC over UDP: the receiver that turns datagrams into text commands, the sender of
// OSC command cues, command replies and the UDP play-button sync, and the "OSC" indicator.
//
// Receiving: each datagram shows the indicator, becomes the reply peer, and its texts
// (OscInputTexts) go one by one to the command chain given to the constructor. The chain may run
// nested event loops (it waits for commands to finish). The socket is always read at once into a
// queue, so its read notification never stays switched off; the queue is handled afterwards, one
// datagram at a time and never inside the socket's own signal, and a burst is taken in batches so
// that other events are served between them. A datagram is read into at most kMaxDatagramBytes and
// the queue holds at most kMaxQueuedBytes and kMaxQueuedDatagrams; beyond that the oldest waiting
// datagrams are dropped (and counted), as are those that waited longer than kMaxWaitMs, so what
// waits stays bounded and the latest command is still run. Datagrams that hold only urgent commands ("stopall", "ping") never wait: they run as soon
// as they are read, even while another datagram's commands are still waiting, and a Stop All drops
// every datagram that came before it and still waits. Undecodable datagrams are dropped without a word to
// the operator. While the main thread is busy (a show loading, a command waiting) nothing is read,
// so the kernel's buffer for the receiver is sized to hold a burst of kBurstDatagramsPerSecond for
// kBurstSeconds; what the kernel grants is logged, with a warning when it is less.
//
// Sending: every send connects a fresh UDP socket to the destination (a host name is looked up
// while events keep running) and writes one datagram; a destination that cannot be connected gets
// the "No OSC connection" message.
//
// Threads: main thread only; all socket and timer events arrive there. The object may be destroyed
// from inside the command chain: the receive loop notices and stops.
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QString>
#include <QUdpSocket>
#include <deque>
#include <functional>
#include <memory>

#include "remote/CommandReplies.h"
#include "remote/link/OscIndicator.h"
#include "remote/link/OscLinkSettings.h"

class QNetworkDatagram;

namespace nv {

class OperatorPort;

class OscLink : public CommandReplies {
  public:
    static constexpr qint64 kMaxDatagramBytes = 64 * 1024;
    // Datagrams handled before the receiver lets other events run.
    static constexpr int kDatagramBatch = 32;
    // Received datagrams waiting for the command chain.
    static constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;
    static constexpr int kMaxUrgentDatagrams = 64;
    // A command that waited longer than this would fire long after it was meant: it is dropped.
    static constexpr int kMaxWaitMs = 5000;
    // The burst the kernel holds for the receiver while the program does not read, counted at
    // the kernel's bookkeeping size of a small datagram (about 800 bytes on Linux, whatever its
    // payload).
    static constexpr int kBurstDatagramsPerSecond = 5000;
    static constexpr int kBurstSeconds = 2;
    static constexpr qint64 kKernelBytesPerDatagram = 1024;
    static constexpr qint64 kReceiveBufferBytes =
        qint64{kBurstDatagramsPerSecond} * kBurstSeconds * kKernelBytesPerDatagram;
    static constexpr int kMaxQueuedDatagrams = kBurstDatagramsPerSecond * kBurstSeconds;
    // How long a host name lookup for a send may take.
    static constexpr int kLookupTimeoutMs = 5000;

    // `parsemsg` runs one received text: several commands separated by the record separator.
    OscLink(OscLinkSettings settings, OperatorPort& op, std::function<void(const QString&)> parsemsg);
    ~OscLink() override;
    OscLink(const OscLink&) = delete;
    OscLink& operator=(const OscLink&) = delete;

    // Start-up: binds the receiver to OSCListen on all interfaces, not shared with any other
    // socket. On failure the operator gets "OSC Network problem" and the program runs without OSC
    // input; false is returned.
    bool Start();
    // Set Defaults: closes the receiver, takes the new values and starts again (same message on
    // failure).
    bool ApplySettings(const OscLinkSettings& settings);
    // Closes the receiver and hides the indicator.
    void Stop();

    bool Listening() const;
    // The port the receiver is bound to (0 when not listening).
    quint16 ListenPort() const;
    // The receiver's kernel buffer in bytes as the kernel reports it (0 when not listening).
    qint64 ReceiveBufferBytes() const { return Listening() ? receiveBufferBytes_ : 0; }
    const OscLinkSettings& CurrentSettings() const { return settings_; }
    OscIndicator& Indicator() { return indicator_; }

    // The next message to send: callers set it, then call SendOSCMessage.
    void SetOutgoing(const QString& address, const QString& text);
    const QString& OutgoingAddress() const { return outAddress_; }
    const QString& OutgoingText() const { return outText_; }
    // Sends the outgoing address with the outgoing text as its one string argument to host:port
    // (as a bundle when the text holds ";"). False when nothing was sent: "No OSC connection" when
    // the destination cannot be connected, a log line when the write fails.
    bool SendOSCMessage(const QString& host, int port);

    // Whether a sender can be connected to OSCHost:OSCSend (used by "Receive by UDP"). No message.
    bool ConnectSender();

    // The OSC command cue: the text up to its first blank is the address, the rest the string
    // argument, sent to OSCHost:OSCSend. A text without a blank is sent as a bare address without
    // arguments; an empty text sends nothing. False when nothing was sent. Moving the selection on
    // afterwards is the caller's business.
    bool OscCommandCue(const QString& commandText);

    // The sender of the most recent datagram, if any datagram has arrived.
    bool HasReplyPeer() const { return hasReplyPeer_; }
    // Datagrams dropped because the queue of received ones was full or a Stop All came after them.
    quint64 DroppedDatagrams() const { return dropped_; }
    // Datagrams waiting for the command chain.
    std::size_t QueuedDatagrams() const { return queue_.size(); }
    QHostAddress ReplyPeerAddress() const { return replyPeer_; }
    quint16 ReplyPeerPort() const { return replyPeerPort_; }

    // CommandReplies. The raw reply leaves from the receive port when it is open, so the peer sees
    // it come from the port it sent to.
    bool SendToReplyPeer(const QByteArray& text) override;
    void SendOscReply(const QString& address, const QString& argument) override;

  private:
    void SizeReceiverBuffer();
    void ReadPending();
    void HandleQueued();
    void HandleUrgent();
    bool IsUrgent(const QByteArray& datagram, bool& stopsAll) const;
    void DropQueued(std::size_t count, const QString& why);
    void ScheduleHandling();
    void HandleDatagram(const QNetworkDatagram& datagram);
    // Sends one datagram through a socket connected to host:port. `connectFailed` tells the caller
    // that the destination could not be connected (nothing was written).
    bool SendDatagram(const QString& host, int port, const QByteArray& datagram, bool& connectFailed);
    // Connects `socket` to host:port; a name lookup runs while events keep being handled.
    bool ConnectUdp(QUdpSocket& socket, const QString& host, int port);
    // Takes the host by value: the nested lookup may outlive the caller's string.
    bool SendWithMessage(QString host, int port, const QByteArray& datagram);

    OscLinkSettings settings_;
    OperatorPort& op_;
    std::function<void(const QString&)> parsemsg_;
    OscIndicator indicator_;
    QUdpSocket receiver_;
    QString outAddress_;
    QString outText_;
    QHostAddress replyPeer_;
    quint16 replyPeerPort_ = 0;
    bool hasReplyPeer_ = false;
    std::deque<QNetworkDatagram> queue_;
    std::deque<qint64> queuedAt_;  // when each waiting datagram was read (steady ms)
    std::deque<QNetworkDatagram> urgent_;
    bool urgentScheduled_ = false;
    qint64 queuedBytes_ = 0;
    quint64 dropped_ = 0;
    qint64 receiveBufferBytes_ = 0;
    bool handling_ = false;
    bool handlingScheduled_ = false;
    // Cleared by the destructor; code that ran nested event loops checks it before going on.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nv
