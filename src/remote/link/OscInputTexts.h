#pragma once
// What one received OSC datagram asks of the command processor, worked out from its bytes alone.
//
// A message at the base address carries a command in its first argument (a string, or a number
// written in decimal); its text loses a leading "/" and gains a record separator, so the chain
// waits for that command to finish. Otherwise each of the fixed command addresses below the base
// address ("/play", "/goto", ..., "/move") is tried in turn against the packet; a message answers
// to at most one of them, which keeps "/stopall" from also running "stop".
//
// Threads: a pure function.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace nv {

// The record separator that chains text commands inside one string.
inline constexpr char16_t kRecordSeparator = 0x1E;

// The text for an argument of a type the input does not take.
inline constexpr const char* kUnknownTypeTag = "UNKNOWN_TYPETAG";

struct OscInputText {
    QString text;     // what goes to the command chain
    QString logLine;  // what the log gets when logging is on (empty: nothing)
};

// The texts in the order they are to run. std::nullopt when the datagram cannot be unpacked; an
// empty list when nothing in it is addressed to us. A matching message whose arguments cannot be
// decoded gives no text.
std::optional<std::vector<OscInputText>> OscInputTexts(const QByteArray& datagram,
                                                       const QString& baseAddress);

}  // namespace nv
