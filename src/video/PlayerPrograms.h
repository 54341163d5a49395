#pragma once
// The local player programs: `vidorra` in the program folder for the main output and
// `slave/vidorra` for the secondary. A running player is found by the local socket named after
// its window caption ("Norvane Video", "Secondary Video"), which also takes "reset" and "close"
// without the TCP link. Players are started detached with an argument list, never through a
// shell, and outlive nothing: the program closes them at a new show and at its exit.
//
// Threads: main thread only. Looking a player up waits briefly for the local connection.
#include <QString>

#include "video/VideoLink.h"

namespace nv::video {

class PlayerPrograms {
  public:
    static constexpr int kLookupMs = 300;

    explicit PlayerPrograms(QString programFolder);

    static QString Caption(Player p);
    QString ProgramPath(Player p) const;
    // Whether that player's window (its local socket) exists.
    bool Exists(Player p) const;
    // Sends the command over the local socket; false when no player answers there.
    bool SendLocal(Player p, const QString& command) const;
    // Starts the program; logs the path and process id, or why it could not start.
    bool Start(Player p);
    // The process id of the player this program started last (0 none).
    qint64 StartedPid(Player p) const { return p == Player::Main ? mainPid_ : secondPid_; }

  private:
    QString folder_;
    qint64 mainPid_ = 0;
    qint64 secondPid_ = 0;
};

}  // namespace nv::video
