#pragma once
// One mixer command as text, '/ch/01/mix/fader ,f 0.75', and the UDP datagram that carries it to
// the desk. The datagram is put together here byte by byte (not with the general OSC codec), so
// what reaches the desk is exactly what the cue says: one byte per character (Windows-1252), the
// address and string padded with 1 to 4 NULs to a multiple of 4, numbers big-endian.
//
// Threads: pure functions.
#include <QByteArray>
#include <QString>

namespace nv {

struct MixerOscMessage {
    QString address;  // empty: the text was no OSC command, nothing is sent
    QString type;     // the type word without its leading ","
    QString text;     // the value word as written (a quoted value keeps its quotes)
    qint32 intValue = 0;
    float floatValue = 0.0f;
    bool hasType = false;  // a type was given
    // Set when the value cannot be read for its type (an "f" value that is no number); the cue
    // that holds this command must not go on.
    QString error;
};

// Cuts a command into words: the address, the type ("," + letter) and the value. Words are
// separated by single blanks (so two blanks make an empty word); a word that begins with a double
// quote runs to the next double quote, quotes included, or to the end of the text when there is
// none. Words after the third are ignored. Text that does not begin with "/" gives an empty
// message. An "i" value that is no whole number counts as 0.
MixerOscMessage StrToOsc(const QString& command);

// The datagram for a parsed message; empty when it has no address. Type "i", "f" and "s" carry
// their value, no type carries an empty type tag (","), any other type nothing after the address.
QByteArray MixerOscDatagram(const MixerOscMessage& message);

}  // namespace nv
