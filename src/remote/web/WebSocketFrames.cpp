/*
 * Turns the byte stream from a WebSocket client into events and encodes the server's frames. Feed
 * appends bytes to a buffer and calls TakeFrame until a frame is incomplete or the reader has
 * ended. Each complete frame is unmasked and removed from the buffer; text fragments gather in
 * message_ until the final one and are decoded as UTF-8, and control frames become Ping, Pong or
 * Close events. A protocol breach goes through Fail, which emits one Error event carrying the
 * close code to send and ends the reader, after which Feed returns nothing. EncodeFrame and
 * EncodeClose build unmasked, unfragmented frames.
 */
#include "remote/web/WebSocketFrames.h"

#include <QStringDecoder>

namespace nv::web {
namespace {

// Stateless, so a sequence cut off at the end of the bytes counts as an error instead of being
// held back for more input.
bool DecodeUtf8(const QByteArray& bytes, QString& out) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = utf8.decode(bytes);
    return !utf8.hasError();
}

}  // namespace

// Accepts 1000-1003, 1007-1014 and 3000-4999; any other code, such as 1004-1006 or 1015, makes the
// close frame a breach.
bool ValidCloseCode(int code) {
    if (code >= 1000 && code <= 1003) return true;
    if (code >= 1007 && code <= 1014) return true;
    return code >= 3000 && code <= 4999;
}

// Clearing both buffers frees what a failed connection sent, and ended_ makes every later Feed
// return at once.
void WsFrameReader::Fail(std::vector<WsEvent>& out, int code, const char* why) {
    WsEvent e;
    e.kind = WsEvent::Kind::Error;
    e.code = code;
    e.text = QString::fromLatin1(why);
    out.push_back(std::move(e));
    ended_ = true;
    buffer_.clear();
    message_.clear();
}

std::vector<WsEvent> WsFrameReader::Feed(const QByteArray& bytes) {
    std::vector<WsEvent> out;
    if (ended_) return out;
    buffer_.append(bytes);
    // Each pass takes one whole frame; the loop stops when the buffer lacks a full frame or a
    // frame ended the reader.
    while (!ended_ && TakeFrame(out)) {
    }
    return out;
}

bool WsFrameReader::TakeFrame(std::vector<WsEvent>& out) {
    const auto* b = reinterpret_cast<const quint8*>(buffer_.constData());
    const qsizetype have = buffer_.size();
    // Each false return without Fail leaves the bytes buffered, so the next Feed parses the frame
    // again from its start.
    if (have < 2) return false;
    const bool fin = b[0] & 0x80;
    const int rsv = b[0] & 0x70;
    const int opcode = b[0] & 0x0F;
    const bool masked = b[1] & 0x80;
    quint64 length = b[1] & 0x7F;
    qsizetype head = 2;
    // What the head already shows is refused at once, so a broken client is told without waiting
    // for a body that may never come.
    if (rsv != 0) {
        Fail(out, 1002, "reserved bits set");
        return false;
    }
    const bool control = opcode >= 8;
    if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
        Fail(out, 1002, "reserved opcode");
        return false;
    }
    if (!masked) {
        Fail(out, 1002, "unmasked client frame");
        return false;
    }
    if (control && (!fin || length > 125)) {
        Fail(out, 1002, "fragmented or long control frame");
        return false;
    }
    // 126 and 127 mean the length follows in 2 or 8 big-endian bytes: the head 81 FE 01 00 gives
    // length 256 and a 4-byte head before the mask.
    if (length == 126) {
        if (have < 4) return false;
        length = (quint64(b[2]) << 8) | b[3];
        head = 4;
    } else if (length == 127) {
        if (have < 10) return false;
        length = 0;
        for (int i = 2; i < 10; ++i)
            length = (length << 8) | b[i];
        head = 10;
        if (length >> 63) {
            Fail(out, 1002, "length with its top bit set");
            return false;
        }
    }
    if (!control) {
        if (opcode == 0 && !inMessage_) {
            Fail(out, 1002, "continuation without a message");
            return false;
        }
        if (opcode != 0 && inMessage_) {
            Fail(out, 1002, "new message inside a fragmented one");
            return false;
        }
        if (opcode == 2) {
            Fail(out, 1003, "binary message");
            return false;
        }
        // Checked from the head alone, before the body arrives: were maxMessage_ 4096 with 4000
        // bytes gathered, a 200-byte fragment fails with 1009 at once. The first test keeps the
        // sum in the second from overflowing.
        if (length > quint64(maxMessage_) || quint64(message_.size()) + length > quint64(maxMessage_)) {
            Fail(out, 1009, "message too big");
            return false;
        }
    }
    // The four mask bytes follow the head, and nothing is consumed until the whole body is here.
    if (quint64(have - head) < 4 + length) return false;
    const quint8* mask = b + head;
    QByteArray payload(reinterpret_cast<const char*>(b + head + 4), static_cast<qsizetype>(length));
    // Byte i is XORed with mask byte i mod 4, which undoes the client's masking.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    buffer_.remove(0, head + 4 + static_cast<qsizetype>(length));

    switch (opcode) {
        case 0:
        case 1: {
            message_.append(payload);
            // Control frames between fragments leave message_ and inMessage_ alone, so gathering
            // resumes after them; only the final fragment produces a text event.
            inMessage_ = !fin;
            if (!fin) return true;
            WsEvent e;
            const bool ok = DecodeUtf8(message_, e.text);
            message_.clear();
            if (!ok) {
                Fail(out, 1007, "text that is not UTF-8");
                return false;
            }
            out.push_back(std::move(e));
            return true;
        }
        case 8: {
            WsEvent e;
            e.kind = WsEvent::Kind::Close;
            e.code = 1005;
            // An empty body reports 1005 with no reason; a one-byte body cannot hold a code.
            if (payload.size() == 1) {
                Fail(out, 1002, "close frame with a one-byte body");
                return false;
            }
            if (payload.size() >= 2) {
                e.code = (quint8(payload[0]) << 8) | quint8(payload[1]);
                if (!ValidCloseCode(e.code)) {
                    Fail(out, 1002, "invalid close code");
                    return false;
                }
                if (!DecodeUtf8(payload.mid(2), e.text)) {
                    Fail(out, 1007, "close reason that is not UTF-8");
                    return false;
                }
            }
            out.push_back(std::move(e));
            // A close ends the reader: any bytes after it are discarded unparsed.
            ended_ = true;
            buffer_.clear();
            return false;
        }
        case 9:
        case 10: {
            WsEvent e;
            e.kind = opcode == 9 ? WsEvent::Kind::Ping : WsEvent::Kind::Pong;
            // The payload is at most 125 bytes, checked with the head above.
            e.payload = payload;
            out.push_back(std::move(e));
            return true;
        }
        default:
            return true;
    }
}

// The first byte sets the final bit, so every frame is whole and unmasked. The length takes 1, 3
// or 9 bytes: 100 bytes give 0x64, 300 give 126 then 01 2C, and 70000 give 127 then eight bytes.
QByteArray EncodeFrame(WsOpcode opcode, const QByteArray& payload) {
    QByteArray f;
    f.append(static_cast<char>(0x80 | static_cast<quint8>(opcode)));
    const quint64 n = static_cast<quint64>(payload.size());
    if (n < 126) {
        f.append(static_cast<char>(n));
    } else if (n < 65536) {
        f.append(static_cast<char>(126));
        f.append(static_cast<char>(n >> 8));
        f.append(static_cast<char>(n & 0xFF));
    } else {
        f.append(static_cast<char>(127));
        for (int i = 7; i >= 0; --i)
            f.append(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    f.append(payload);
    return f;
}

QByteArray EncodeClose(int code, const QString& reason) {
    QByteArray body;
    body.append(static_cast<char>((code >> 8) & 0xFF));
    body.append(static_cast<char>(code & 0xFF));
    QByteArray text = reason.toUtf8();
    // Cut at a character boundary: continuation bytes are 10xxxxxx.
    if (text.size() > 123) {
        qsizetype cut = 123;
        while (cut > 0 && (quint8(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    body.append(text);
    return EncodeFrame(WsOpcode::Close, body);
}

}  // namespace nv::web
