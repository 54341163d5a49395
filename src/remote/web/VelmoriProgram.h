#pragma once
// The web remote program `velmori` beside this one: found by the local socket it listens on
// (named after its window caption "NV Veltra Remote", in the user's runtime folder when there is
// one), started detached with an argument list (never a shell), and asked to close with "close"
// on that socket.
//
// Threads: main thread only. Looking it up waits briefly for the local connection.
#include <QString>

#include "remote/web/VelmoriSocketName.h"

namespace nv::web {

class VelmoriProgram {
  public:
    static constexpr int kLookupMs = 300;

    explicit VelmoriProgram(QString programFolder) : folder_(std::move(programFolder)) {}

    QString ProgramPath() const;
    bool Exists() const;
    // Starts it telling it the WebSocket port its page connects to; logs the pid or why not.
    bool Start(int webSocketPort);
    // Sends the close request; false when no velmori answers.
    bool Close() const;

  private:
    QString folder_;
};

}  // namespace nv::web
