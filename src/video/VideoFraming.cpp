/*
 * Commands are turned into Windows-1252 bytes with one closing separator, and reply chunks are
 * turned back into text and cut into pieces; IsPlayerReply judges one piece at a time.
 */
#include "video/VideoFraming.h"

#include "support/Win1252.h"

namespace nv::video {

QByteArray Frame(const QString& command) {
    QByteArray bytes = ToAnsi(command);
    // A command already ending in 0x1E is sent unchanged, so framing twice adds nothing.
    if (!bytes.endsWith(kRecordSeparator)) bytes.append(kRecordSeparator);
    return bytes;
}

namespace {
QStringList SplitAtSeparators(const QString& text) {
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char(kRecordSeparator)))
        if (piece.size() >= 2) pieces << piece;
    return pieces;
}
void RemoveFirst(QString& text, QChar c) {
    const qsizetype at = text.indexOf(c);
    if (at >= 0) text.remove(at, 1);
}
}  // namespace

QStringList SplitLocalReplies(const QByteArray& chunk) {
    return SplitAtSeparators(FromAnsi(chunk));
}

QStringList SplitNetReplies(const QByteArray& chunk, int player) {
    QString text = FromAnsi(chunk);
    // Only the first newline, and for players 1 and 2 only the first CR, is removed; later ones
    // stay in the pieces.
    RemoveFirst(text, QLatin1Char('\n'));
    if (player <= 2) {
        RemoveFirst(text, QLatin1Char('\r'));
        return SplitAtSeparators(text);
    }
    // Players 3 and 4 answer line by line; every piece counts, even an empty one.
    return text.split(QLatin1Char('\r'));
}

bool IsPlayerReply(const QString& reply) {
    if (reply.isEmpty() || reply.size() > kMaxReplyChars) return false;
    bool number = false;
    // A position is text that parses as an integer after trimming, such as " 125".
    reply.trimmed().toInt(&number);
    if (number) return true;
    if (reply == QLatin1String("OK") || reply == QLatin1String("ping")) return true;
    for (const char* word : {"error", "open", "done", "paused", "pict", "debug"})
        if (reply.startsWith(QLatin1String(word))) return true;
    return false;
}

}  // namespace nv::video
