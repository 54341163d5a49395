#pragma once
// How this copy of the player runs, from its command line:
//
//   vidorra                         main player: connects to 127.0.0.1 on NetPort (5065)
//   vidorra --secondary             secondary player on NetPort + 1, caption "Secondary Video"
//                                   (also when the program is started from a folder named "slave")
//   vidorra --net N --host H        network player N (1..4) on NetVideo + N - 1 (5900..5903)
//   --host H, --port P              where norvane listens (P overrides the port of the role)
//   --window                        a window instead of full screen
//   --screen S                      the screen to fill (0-based)
//   --no-sound                      no audio output
//   --live URL                      the input "livefeed" shows (av://v4l2:/dev/video0)
//
// NetPort is read from norvane's settings when it is not given: the norvane.ini that norvane
// uses (support/ProgramLayout.h; for "slave", that of the folder above), else
// ~/.config/norvane/norvane.ini.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vidorra {

struct PlayerOptions {
    enum class Role { Main, Secondary, Network };
    Role role = Role::Main;
    int netPlayer = 0;  // 1..4 for a network player
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 5065;
    bool windowed = false;
    int screen = -1;  // -1: the role's own choice
    bool sound = true;
    QString liveUrl = QStringLiteral("av://v4l2:/dev/video0");

    QString caption() const;
    QString logRole() const;
    // Network players 3 and 4 are read line by line (CR); all others split at 0x1E.
    QByteArray replyEnd() const;
    // Only the main and secondary players' positions are acted on.
    bool reportsPositions() const { return role != Role::Network; }
    // The watchdog that listens for "ping" is the main player's.
    bool pings() const { return role == Role::Main; }
};

// `arguments` without the program name. `programDir` is the folder the program runs from;
// `netPort` is norvane's NetPort setting when known.
std::optional<PlayerOptions> ParsePlayerOptions(const QStringList& arguments, const QString& programDir,
                                                std::optional<int> netPort, QString* error);

// NetPort from norvane's settings as described above, if any.
std::optional<int> ReadNetPort(const QString& programDir);

}  // namespace vidorra
