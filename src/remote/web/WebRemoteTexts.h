#pragma once
// The messages between the web remote's page and the program, built and read without sockets.
//
// To the page: the cue list ("3|Intro|Thunder+%26+rain|Bows": the row count, then each row's
// name URL-encoded, so a name never holds the "|" that separates them), "pong" and "next" + the
// selected row (0-based, "next4"). From the page: text commands ("load", "play", "goto 5", ...),
// which go to the command processor unchanged.
//
// Threads: pure functions, any thread.
#include <QString>
#include <QStringList>
#include <vector>

namespace nv::web {

// Letters, digits and ! $ ' ( ) * - . @ _ stay; a blank becomes "+"; every other byte of the
// name's UTF-8 form becomes "%" and two upper-case hex digits.
QString EncodeCueName(const QString& name);

// The row count in decimal, then "|" + the encoded name of each row in order.
QString CueListMessage(const QStringList& names);

// "next" + the row, no blank.
QString NextMessage(int row);

// "playing", then "|" + row + "," + elapsed + "," + remaining (each encoded as a name) for every
// cue sounding now; "playing" alone when none is.
struct PlayingCue {
    int row = 0;
    QString elapsed;
    QString remaining;
};
QString PlayingMessage(const std::vector<PlayingCue>& cues);

inline QString PongMessage() {
    return QStringLiteral("pong");
}

}  // namespace nv::web
