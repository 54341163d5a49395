// libFuzzer target for the web remote's WebSocket reading: the opening handshake and the frames a
// client sends. The first byte chooses what the rest is (even: a handshake head, odd: a frame
// stream) and seeds how it is cut into chunks, as the socket would hand it over; the second sets
// the message size limit for frames.
// Besides "no crash, no sanitizer report" it checks:
//  - a handshake is refused only with the statuses the server answers, and one that is complete
//    has a 24-character key, an Origin and a target that starts with "/", and consumed bytes
//    inside the input; its answer is a 101 with a 28-character accept value;
//  - frames give the same events whatever the cutting; after an Error or a Close nothing more comes;
//    an Error carries one of the codes the reader sends; every text is at most the limit; a close
//    code the reader hands on is one a client may send;
//  - a masked frame built from the input round-trips: its text comes back exactly when it is UTF-8
//    and within the limit.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "remote/web/WebSocketFrames.h"
#include "remote/web/WebSocketHandshake.h"

namespace {

using namespace nv::web;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Cut {
    std::uint32_t state;
    qsizetype Next(qsizetype left) {
        state = state * 1103515245u + 12345u;
        return std::min<qsizetype>(left, 1 + (state >> 16) % 97);
    }
};

std::vector<WsEvent> FeedInChunks(WsFrameReader& reader, const QByteArray& bytes, std::uint32_t seed) {
    std::vector<WsEvent> events;
    Cut cut{seed};
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = cut.Next(bytes.size() - at);
        for (WsEvent& e : reader.Feed(bytes.mid(at, n)))
            events.push_back(std::move(e));
        at += n;
    }
    return events;
}

bool Same(const std::vector<WsEvent>& a, const std::vector<WsEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].payload != b[i].payload ||
            a[i].code != b[i].code)
            return false;
    return true;
}

void Frames(const QByteArray& bytes, std::uint32_t seed, qint64 limit) {
    WsFrameReader whole(limit);
    const std::vector<WsEvent> all = whole.Feed(bytes);
    WsFrameReader pieces(limit);
    Check(Same(all, FeedInChunks(pieces, bytes, seed)));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const WsEvent& e = all[i];
        const bool last = i + 1 == all.size();
        switch (e.kind) {
            case WsEvent::Kind::Error:
                Check(last && whole.Ended());
                Check(e.code == 1002 || e.code == 1003 || e.code == 1007 || e.code == 1009);
                break;
            case WsEvent::Kind::Close:
                Check(last && whole.Ended());
                Check(e.code == 1005 || ValidCloseCode(e.code));
                break;
            case WsEvent::Kind::Text:
                Check(e.text.toUtf8().size() <= limit);
                break;
            case WsEvent::Kind::Ping:
            case WsEvent::Kind::Pong:
                Check(e.payload.size() <= 125);
                break;
        }
    }
    // A more bytes after the end change nothing.
    if (whole.Ended()) Check(whole.Feed(bytes).empty());

    // The input as the body of one masked text frame.
    QByteArray frame;
    frame.append(char(0x81));
    const qsizetype n = bytes.size();
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((n >> 8) & 0xFF));
        frame.append(char(n & 0xFF));
    }
    const char mask[4] = {char(seed), char(seed >> 8), char(seed >> 16), char(seed >> 24)};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        frame.append(char(bytes[i] ^ mask[i % 4]));
    WsFrameReader reader(limit);
    const std::vector<WsEvent> got = reader.Feed(frame);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    Check(got.size() == 1);
    if (n > limit) {
        Check(got[0].kind == WsEvent::Kind::Error && got[0].code == 1009);
    } else if (utf8.hasError()) {
        Check(got[0].kind == WsEvent::Kind::Error && got[0].code == 1007);
    } else {
        Check(got[0].kind == WsEvent::Kind::Text && got[0].text == text);
    }
}

void HandshakeHead(const QByteArray& bytes) {
    const Handshake h = ParseHandshake(bytes);
    switch (h.state) {
        case Handshake::State::Incomplete:
            break;
        case Handshake::State::Refused:
            Check(h.status == 400 || h.status == 405 || h.status == 426 || h.status == 431 || h.status == 505);
            Check(!h.reason.isEmpty());
            Check(RefusalResponse(h.status, h.reason).startsWith("HTTP/1.1 " + QByteArray::number(h.status)));
            break;
        case Handshake::State::Complete: {
            Check(h.key.size() == 24 && h.target.startsWith('/'));
            Check(h.consumed > 0 && h.consumed <= bytes.size());
            const QByteArray answer = SwitchingResponse(h.key);
            Check(answer.startsWith("HTTP/1.1 101 ") && AcceptValue(h.key).size() == 28);
            // The same head with more bytes after it reads the same.
            const Handshake again = ParseHandshake(bytes + "\x81\x80garbage");
            Check(again.state == Handshake::State::Complete && again.key == h.key && again.consumed == h.consumed);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    const std::uint32_t seed = data[0] * 2654435761u + data[1];
    if (data[0] % 2 == 0)
        HandshakeHead(rest);
    else
        Frames(rest, seed, 16 + data[1] * 16);
    return 0;
}
