#pragma once
// How text travels on the video link. Commands end with the record separator (0x1E); replies are
// cut into pieces by rules that differ per player: the main and secondary players and network
// players 1 and 2 end their records with 0x1E, network players 3 and 4 end lines with CR. Each
// received chunk is split on its own: a piece after the last separator counts as a record, so
// "done" 0x1E "12" is both "done" and a position.
//
// Text on the wire is Windows-1252.
//
// Threads: any (pure functions).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace nv::video {

inline constexpr char kRecordSeparator = '\x1e';
// Longer replies are no reply of a player: they are dropped (and logged by the caller).
inline constexpr int kMaxReplyChars = 4096;

// The command with a record separator at its end (none added when it already ends with one).
QByteArray Frame(const QString& command);

// Main and secondary players: split at separators, pieces shorter than 2 characters dropped.
QStringList SplitLocalReplies(const QByteArray& chunk);
// Network player 1..4.
QStringList SplitNetReplies(const QByteArray& chunk, int player);

// Whether a reply is one a player gives (a position, "OK", "ping", "open", "error…", "done…",
// "paused", "pict…", "debug…"): what tells a player from a stranger on its port.
bool IsPlayerReply(const QString& reply);

}  // namespace nv::video
