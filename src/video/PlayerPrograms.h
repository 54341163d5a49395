#pragma once
// The local player programs: `vidorra` in the program folder for the main output and
// `slave/vidorra` for the secondary. A running player is found by the local socket named after
// its window caption ("Norvane Video", "Secondary Video"), which also takes "reset" and "close"
// without the TCP link. Players are started with an argument list, never through a shell, as
// children of this program: their end is seen at once (onExited), whatever ended them, and
// they go with it.
//
// Threads: main thread only. Looking a player up waits briefly for the local connection.
#include <QProcess>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "video/VideoLink.h"

namespace nv::video {

class PlayerPrograms {
  public:
    static constexpr int kLookupMs = 300;
    // How long a player this program started may take to close when the program ends.
    static constexpr int kCloseGraceMs = 2000;

    explicit PlayerPrograms(QString programFolder);
    ~PlayerPrograms();
    PlayerPrograms(const PlayerPrograms&) = delete;
    PlayerPrograms& operator=(const PlayerPrograms&) = delete;

    static QString Caption(Player p);
    QString ProgramPath(Player p) const;
    // Whether that player's window (its local socket) exists.
    bool Exists(Player p) const;
    // Sends the command over the local socket; false when no player answers there.
    bool SendLocal(Player p, const QString& command) const;
    // Starts the program; logs the path and process id, or why it could not start.
    bool Start(Player p);
    // Whether the player this program started still runs.
    bool Running(Player p) const;
    // Ends the player this program started (one that stopped answering).
    void Kill(Player p);
    // The process id of the player this program started last (0 none).
    qint64 StartedPid(Player p) const { return pids_[Index(p)]; }

    // A player this program started has ended: how (exit code or signal), for the log.
    std::function<void(Player p, const QString& how)> onExited;

  private:
    static std::size_t Index(Player p) { return p == Player::Main ? 0 : 1; }

    QString folder_;
    std::array<std::unique_ptr<QProcess>, 2> processes_;
    std::array<qint64, 2> pids_{0, 0};
};

}  // namespace nv::video
