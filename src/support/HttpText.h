#pragma once
// The character rules of an HTTP request head and the status lines, shared by every server of ours that reads one (the
// web remote's WebSocket upgrade, the page server): a request that breaks them is refused whole.
//
// Threads: pure functions, any thread.
#include <QByteArray>

namespace nv::http {

// A method or header name: one or more token characters.
bool IsToken(const QByteArray& s);
// Visible ASCII only: no blanks, no controls, no bytes above 127 in a request target.
bool IsTargetText(const QByteArray& s);
// A header value with a control character other than a tab.
bool HasControl(const QByteArray& s);
// The reason phrase of a status our servers send ("Bad Request"); "Error" for others.
QByteArray StatusText(int status);

}  // namespace nv::http
