#pragma once
// What the command processor needs from the web remote's WebSocket server: whether a browser
// session is connected, and the two replies it sends there. The server implements it; with none
// installed the web remote counts as not connected.
//
// Threads: main thread only.
#include <QString>

namespace nv {

class WebRemoteLink {
  public:
    virtual ~WebRemoteLink() = default;

    // True while a client is connected (the "!" on the web remote indicator).
    virtual bool Connected() const = 0;

    // The cue list message (row count, then "|" and each row's URL-encoded name) to the first
    // connection. False when there is no connection to send it to.
    virtual bool SendCueList() = 0;

    // One text frame to the first connection. False when there is no connection to send it to.
    virtual bool SendText(const QString& text) = 0;
};

}  // namespace nv
