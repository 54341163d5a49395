#pragma once
// The opening handshake of a WebSocket connection, server side, read from the bytes a client sent
// so far without a socket: the HTTP/1.1 GET head with its Upgrade, Connection, Sec-WebSocket-Key
// and Sec-WebSocket-Version headers, within fixed limits. Anything long, odd or unfinished is
// refused with the status that says why before it costs memory; the answers (101 or the refusal)
// are built here as well.
//
// Threads: pure functions, any thread.
#include <QByteArray>
#include <QString>

namespace nv::web {

struct HandshakeLimits {
    qsizetype maxHeadBytes = 8192;
    int maxHeaders = 64;
};

struct Handshake {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    // With Refused: the status to answer (400, 405, 426, 431, 505) and a short reason.
    int status = 0;
    QString reason;
    // With Complete:
    QByteArray target;  // the request target ("/?key=...")
    QString origin;     // the Origin header, empty when there is none
    QByteArray key;     // Sec-WebSocket-Key
    qsizetype consumed = 0;
};

// Reads the head at the start of `buffer` (lines end in CR LF or LF alone).
Handshake ParseHandshake(const QByteArray& buffer, const HandshakeLimits& limits = {});

// The Sec-WebSocket-Accept value for a client's key.
QByteArray AcceptValue(const QByteArray& key);

// "HTTP/1.1 101 Switching Protocols" with the accept value.
QByteArray SwitchingResponse(const QByteArray& key);

// A refusal with its status and a one-line text body; the connection closes after it.
QByteArray RefusalResponse(int status, const QString& reason);

}  // namespace nv::web
