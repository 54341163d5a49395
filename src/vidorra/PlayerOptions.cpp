/*
 * Turns the player's command-line arguments into PlayerOptions, and gives the caption, log name
 * and reply ending that follow from the role. The role starts as secondary when the program folder
 * is named "slave", and arguments then override it. The port is chosen only after all arguments
 * are read: --port if given, otherwise a default for the role that builds on norvane's NetPort.
 * ReadNetPort finds that NetPort in the first settings file that has a usable one.
 */
#include "vidorra/PlayerOptions.h"

#include <QDir>
#include <QFileInfo>

#include "support/IniFile.h"
#include "support/ProgramLayout.h"

namespace vidorra {
namespace {

// The main player uses this base port and the secondary player the next one up. Network players
// start at kDefaultNetVideo and ignore NetPort.
constexpr int kDefaultNetPort = 5065;
constexpr int kDefaultNetVideo = 5900;

// Reads the value after the flag at i and leaves i on that value, so the caller's ++i steps past
// it. The range is inclusive. "--net 5" fails with "--net takes a number from 1 to 4", and a
// trailing "--net" fails with "--net needs a value".
std::optional<int> Number(const QStringList& args, qsizetype& i, int low, int high, QString* error) {
    const QString name = args[i];
    if (i + 1 >= args.size()) {
        if (error) *error = name + QStringLiteral(" needs a value");
        return std::nullopt;
    }
    bool ok = false;
    const int value = args[++i].toInt(&ok);
    if (!ok || value < low || value > high) {
        if (error) *error = QStringLiteral("%1 takes a number from %2 to %3").arg(name).arg(low).arg(high);
        return std::nullopt;
    }
    return value;
}

// Only the last part of the path counts, and case is ignored: ".../Slave" matches.
bool IsSlaveFolder(const QString& programDir) {
    return QFileInfo(programDir).fileName().compare(QStringLiteral("slave"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString PlayerOptions::caption() const {
    switch (role) {
        case Role::Main:
            return QStringLiteral("Norvane Video");
        case Role::Secondary:
            return QStringLiteral("Secondary Video");
        case Role::Network:
            return QStringLiteral("Network Video %1").arg(netPlayer);
    }
    return {};
}

QString PlayerOptions::logRole() const {
    switch (role) {
        case Role::Main:
            return QStringLiteral("main");
        case Role::Secondary:
            return QStringLiteral("secondary");
        case Role::Network:
            return QStringLiteral("net%1").arg(netPlayer);
    }
    return {};
}

QByteArray PlayerOptions::replyEnd() const {
    // Network players 3 and 4 end their replies with CR; every other role ends with 0x1E.
    if (role == Role::Network && netPlayer >= 3) return QByteArray("\r");
    return QByteArray(1, '\x1e');
}

std::optional<PlayerOptions> ParsePlayerOptions(const QStringList& args, const QString& programDir,
                                                std::optional<int> netPort, QString* error) {
    PlayerOptions o;
    // The folder only sets the starting role; a later --net or --secondary still decides.
    if (IsSlaveFolder(programDir)) o.role = PlayerOptions::Role::Secondary;
    std::optional<int> port;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The last role argument wins: "--net 2 --secondary" ends as Secondary, with netPlayer
        // left at 2.
        if (a == QStringLiteral("--secondary")) {
            o.role = PlayerOptions::Role::Secondary;
        } else if (a == QStringLiteral("--net")) {
            const auto n = Number(args, i, 1, 4, error);
            if (!n) return std::nullopt;
            o.role = PlayerOptions::Role::Network;
            o.netPlayer = *n;
        } else if (a == QStringLiteral("--host") || a == QStringLiteral("--live")) {
            // An empty value such as --host "" is refused, as is a missing one.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                if (error) *error = a + QStringLiteral(" needs a value");
                return std::nullopt;
            }
            (a == QStringLiteral("--host") ? o.host : o.liveUrl) = args[++i];
        } else if (a == QStringLiteral("--port")) {
            // The port is kept apart and applied after the loop, so it overrides the role's
            // default whatever order the arguments come in.
            port = Number(args, i, 1, 65535, error);
            if (!port) return std::nullopt;
        } else if (a == QStringLiteral("--screen")) {
            // Without --screen the value stays -1, which leaves the choice to the role.
            const auto s = Number(args, i, 0, 63, error);
            if (!s) return std::nullopt;
            o.screen = *s;
        } else if (a == QStringLiteral("--window")) {
            o.windowed = true;
        } else if (a == QStringLiteral("--no-sound")) {
            o.sound = false;
        } else {
            if (error) *error = QStringLiteral("unknown argument \"%1\"").arg(a);
            return std::nullopt;
        }
    }
    // Example: with NetPort 6000 the main player gets 6000 and the secondary 6001. Network player
    // 3 without --port gets 5902 whatever NetPort says.
    const int base = netPort.value_or(kDefaultNetPort);
    switch (o.role) {
        case PlayerOptions::Role::Main:
            o.port = static_cast<quint16>(port.value_or(base));
            break;
        case PlayerOptions::Role::Secondary:
            o.port = static_cast<quint16>(port.value_or(base + 1));
            break;
        case PlayerOptions::Role::Network:
            o.port = static_cast<quint16>(port.value_or(kDefaultNetVideo + o.netPlayer - 1));
            break;
    }
    return o;
}

// Candidates are tried in order. A file that is missing, or that has no NetPort or an out-of-range
// one, passes on to the next. Only 1..65534 is accepted, and -1 stands for a key that is absent.
std::optional<int> ReadNetPort(const QString& programDir) {
    // norvane's settings file as norvane finds it (beside the program, for "slave" the folder
    // above, or the user's configuration folder), else the user's configuration folder.
    const nv::ProgramLayout layout = nv::ProgramLayout::ForFolder(programDir);
    const QStringList candidates{layout.SettingsFile(), layout.ConfigFolder() + QStringLiteral("/norvane.ini")};
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        const int value =
            nv::IniFile(path).ReadInteger(QStringLiteral("Settings"), QStringLiteral("NetPort"), -1);
        if (value > 0 && value < 65535) return value;
    }
    return std::nullopt;
}

}  // namespace vidorra
