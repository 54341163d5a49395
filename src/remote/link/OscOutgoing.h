#pragma once
// The datagram for one outgoing OSC message: the address with a single string argument. A text
// holding ";" travels inside a bundle timed "immediately" (receivers that split such texts into
// several commands expect the bundle); the ";" stays in the string.
//
// Threads: pure functions.
#include <QByteArray>
#include <QString>

namespace nv {

QByteArray OscOutgoingDatagram(const QString& address, const QString& text);

// The same message without any argument (a bare address such as "/go").
QByteArray OscBareDatagram(const QString& address);

}  // namespace nv
