#pragma once
// Where the answers of query commands ("ping", "version", "cuefile") go: back to whoever sent the
// last OSC datagram, and as an OSC message to the configured reply target. The OSC link
// implements it.
//
// Threads: main thread only.
#include <QByteArray>
#include <QString>

namespace nv {

class CommandReplies {
  public:
    virtual ~CommandReplies() = default;
    // One raw datagram to the sender of the most recent OSC datagram. False (nothing sent) when no
    // datagram has arrived yet.
    virtual bool SendToReplyPeer(const QByteArray& text) = 0;
    // An OSC message with a single string argument to the reply target host and port.
    virtual void SendOscReply(const QString& address, const QString& argument) = 0;
};

}  // namespace nv
