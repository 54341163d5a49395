#pragma once
// WebSocket frames as the server reads and writes them, without a socket. The reader takes the
// bytes a client sent in any chunks and hands out whole events: a text message, a ping, a pong, a
// close, or the protocol error that ends the connection with its close code:
//   1002  an unmasked client frame, reserved bits or opcodes, a control frame that is fragmented or
//         longer than 125 bytes, a continuation with nothing to continue or a new message inside a
//         fragmented one, a 64-bit length with its top bit set, a close frame with a one-byte body
//         or a close code no endpoint may send (999, 1004-1006, 1015, 1016-2999, 5000 and up)
//   1003  a binary message (the page speaks text)
//   1007  a text message or close reason that is not UTF-8
//   1009  a message (all its fragments together) over the size limit; refused from the frame's
//         head, before its body is read
// After an error or a close the reader takes nothing more.
//
// Threads: plain values, one owner.
#include <QByteArray>
#include <QString>
#include <vector>

namespace nv::web {

enum class WsOpcode : quint8 { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

struct WsEvent {
    enum class Kind { Text, Ping, Pong, Close, Error };
    Kind kind = Kind::Text;
    QString text;         // Text: the message; Close: the reason; Error: what was wrong
    QByteArray payload;   // Ping, Pong: the body
    int code = 0;         // Close: the code the client sent (1005 when none); Error: the code to send
};

class WsFrameReader {
  public:
    explicit WsFrameReader(qint64 maxMessageBytes = 4096) : maxMessage_(maxMessageBytes) {}

    // Adds received bytes and returns the events they complete, in order. An Error or Close is
    // the last event ever returned.
    std::vector<WsEvent> Feed(const QByteArray& bytes);
    bool Ended() const { return ended_; }
    // Bytes held for an unfinished frame.
    qsizetype Pending() const { return buffer_.size(); }

  private:
    // One frame from the buffer's start; false when it has not arrived whole.
    bool TakeFrame(std::vector<WsEvent>& out);
    void Fail(std::vector<WsEvent>& out, int code, const char* why);

    qint64 maxMessage_;
    QByteArray buffer_;
    QByteArray message_;      // fragments of the text message under way
    bool inMessage_ = false;  // a fragmented text message has begun
    bool ended_ = false;
};

// Whether a close frame may carry this code.
bool ValidCloseCode(int code);

// One unmasked server frame, FIN set.
QByteArray EncodeFrame(WsOpcode opcode, const QByteArray& payload);
// A close frame with a code and a reason (cut to fit the 125 bytes of a control frame).
QByteArray EncodeClose(int code, const QString& reason);

}  // namespace nv::web
