/*
 * Reads a WebSocket opening handshake from whatever bytes have arrived so far and builds the
 * server's answers. While the head is unfinished, ParseHandshake only enforces the size limit and
 * checks the request line, returning Incomplete so the caller can feed more bytes and call again.
 * Once the head is whole, it checks the request line, then each header, then the upgrade headers
 * together. It reports Complete with the number of bytes it used, or Refused with a status.
 * AcceptValue, SwitchingResponse and RefusalResponse then turn that result into the bytes to send.
 */
#include "remote/web/WebSocketHandshake.h"

#include <QCryptographicHash>
#include <QList>

#include "support/HttpText.h"

namespace nv::web {
namespace {

using http::HasControl;
using http::IsTargetText;
using http::IsToken;
using http::StatusText;

// Only state, status and reason are set; target, origin, key and consumed keep their defaults.
Handshake Refuse(int status, const char* reason) {
    Handshake h;
    h.state = Handshake::State::Refused;
    h.status = status;
    h.reason = QString::fromLatin1(reason);
    return h;
}

// Whether a comma-separated header value holds `token` (case-insensitive).
bool ListHas(const QByteArray& value, const char* token) {
    // A null or empty value splits into one empty part, so it never matches; "keep-alive, Upgrade"
    // matches "upgrade".
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

Handshake ParseHandshake(const QByteArray& buffer, const HandshakeLimits& limits) {
    // The first newline, used below to judge the request line before the head has ended.
    const qsizetype lf = buffer.indexOf('\n');
    // The whole head must arrive within the limit: a client that never ends it is cut off here,
    // whatever the time-out says.
    const qsizetype end = [&] {
        // A CR LF blank line is looked for first, then LF LF; the end is the index just past it,
        // so for "GET / HTTP/1.1\r\nHost: a\r\n\r\n" it equals the buffer's length.
        qsizetype at = buffer.indexOf("\r\n\r\n");
        if (at >= 0) return at + 4;
        at = buffer.indexOf("\n\n");
        return at >= 0 ? at + 2 : qsizetype(-1);
    }();
    if (end < 0 || end > limits.maxHeadBytes) {
        // An unfinished buffer is refused as soon as it passes maxHeadBytes (8192 by default), so
        // no head is held beyond that.
        if (buffer.size() > limits.maxHeadBytes || (end > limits.maxHeadBytes))
            return Refuse(431, "request head too large");
        if (lf >= 0) {
            // Refuse what the first line already shows to be wrong, before the rest arrives.
            const QByteArray first = buffer.left(lf).trimmed();
            const QList<QByteArray> parts = first.split(' ');
            if (parts.size() != 3 || !IsToken(parts[0])) return Refuse(400, "malformed request line");
        }
        return Handshake{};
    }

    // The element after the final newline is empty; the loop stops at the first empty line, which
    // is the blank line that ends the head.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Handshake out;
    QByteArray upgrade, connection, version, host;
    bool first = true;
    int headers = 0;
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        if (first) {
            first = false;
            const QList<QByteArray> parts = line.split(' ');
            // The checks run in this order, so "POST / HTTP/1.0" gets 505 before its method could
            // give 405.
            if (parts.size() != 3 || !IsToken(parts[0])) return Refuse(400, "malformed request line");
            if (!parts[2].startsWith("HTTP/")) return Refuse(400, "malformed request line");
            if (parts[2] != "HTTP/1.1") return Refuse(505, "HTTP/1.1 only");
            if (parts[1].isEmpty() || parts[1][0] != '/' || !IsTargetText(parts[1]))
                return Refuse(400, "malformed request target");
            if (parts[0] != "GET") return Refuse(405, "GET only");
            out.target = parts[1];
            continue;
        }
        if (line.isEmpty()) break;
        // A line starting with a space or tab would continue the previous header by old HTTP
        // folding; it is refused rather than joined.
        if (line[0] == ' ' || line[0] == '\t') return Refuse(400, "folded header");
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return Refuse(400, "malformed header");
        const QByteArray name = line.left(colon).toLower();
        if (!IsToken(name)) return Refuse(400, "malformed header");
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (HasControl(value)) return Refuse(400, "control character in a header");
        // Every header counts, known or not; with the default limit of 64, the 65th is refused.
        if (++headers > limits.maxHeaders) return Refuse(431, "too many headers");
        // A repeated header of these could mean one thing to us and another to a proxy.
        auto once = [&](QByteArray& slot) {
            if (!slot.isNull()) return false;
            // An empty value is stored as a non-null empty array, so the slot reads as taken and a
            // second copy, even an empty one, is refused.
            slot = value.isNull() ? QByteArray("") : value;
            return true;
        };
        if (name == "upgrade") {
            if (!once(upgrade)) return Refuse(400, "repeated Upgrade");
        } else if (name == "connection") {
            if (!once(connection)) return Refuse(400, "repeated Connection");
        } else if (name == "sec-websocket-version") {
            if (!once(version)) return Refuse(400, "repeated version");
        } else if (name == "sec-websocket-key") {
            if (!once(out.key)) return Refuse(400, "repeated key");
        } else if (name == "host") {
            if (!once(host)) return Refuse(400, "repeated Host");
        } else if (name == "origin") {
            if (!out.origin.isEmpty()) return Refuse(400, "repeated Origin");
            out.origin = QString::fromLatin1(value);
        }
    }
    // A Host header that is present but empty is refused as missing.
    if (host.isEmpty()) return Refuse(400, "no Host");
    if (!ListHas(upgrade, "websocket") || !ListHas(connection, "upgrade"))
        return Refuse(426, "not a WebSocket request");
    if (version != "13") return Refuse(426, "WebSocket version 13 only");
    // The key is 16 random bytes in base64: 24 characters.
    const QByteArray decoded = QByteArray::fromBase64(out.key, QByteArray::AbortOnBase64DecodingErrors);
    // Decoding aborts on bad characters, so a malformed key decodes to nothing and fails the
    // 16-byte test.
    if (out.key.size() != 24 || decoded.size() != 16) return Refuse(400, "malformed Sec-WebSocket-Key");
    out.state = Handshake::State::Complete;
    // Bytes past the head stay in the buffer for the frame reader; consumed says where they begin.
    out.consumed = end;
    return out;
}

QByteArray AcceptValue(const QByteArray& key) {
    // The key, exactly as the client sent it, is joined to the protocol's fixed GUID, hashed with
    // SHA-1 and base64-encoded.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray SwitchingResponse(const QByteArray& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           AcceptValue(key) + "\r\n\r\n";
}

QByteArray RefusalResponse(int status, const QString& reason) {
    const QByteArray body = reason.toUtf8() + '\n';
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\n";
    // A 426 names the one version accepted, so the client can retry with it.
    if (status == 426) out += "Sec-WebSocket-Version: 13\r\n";
    // Content-Length counts the UTF-8 bytes plus the newline: the reason "GET only" gives a 9-byte
    // body.
    out += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
    return out;
}

}  // namespace nv::web
