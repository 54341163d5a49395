// vidorra: the video player norvane commands over its video link. One program for the main
// player, the secondary player and the network players; see PlayerOptions.h for its command line.
#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <clocale>
#include <cstdio>
#include <memory>

#include "vidorra/PlayerLink.h"
#include "vidorra/PlayerOptions.h"
#include "vidorra/PlayerSession.h"
#include "vidorra/RecordSplitter.h"
#include "vidorra/VidorraLog.h"
#include "vidorra/ui/MpvVideoOutput.h"
#include "vidorra/ui/VideoWindow.h"

using namespace vidorra;

namespace {

constexpr int kPingMs = 15000;

// Commands also come in over a local socket named after the window caption, which is how
// programs on this machine find the player and ask it to reset or close without the TCP link.
void ServeLocalCommands(QLocalServer& server, const QString& name, PlayerSession& session) {
    QLocalServer::removeServer(name);
    if (!server.listen(name)) {
        VLog(QStringLiteral("local command socket \"%1\" not available: %2").arg(name, server.errorString()));
        return;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, &session] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            auto splitter = std::make_shared<RecordSplitter>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, splitter, &session] {
                for (const QByteArray& r : splitter->feed(socket->readAll()))
                    session.handleRecord(QString::fromLocal8Bit(r));
            });
        }
    });
}

void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: vidorra [--secondary | --net N --host HOST] [OPTION...]\n"
                 "Plays the video cues of norvane, which it connects to over TCP.\n"
                 "\n"
                 "  --secondary   the secondary player, on NetPort + 1 (also when run as slave/vidorra)\n"
                 "  --net N       network player N (1 to 4), on port 5899 + N\n"
                 "  --host HOST   the machine norvane runs on (127.0.0.1)\n"
                 "  --port P      the port norvane listens on for this player\n"
                 "  --window      a window instead of full screen\n"
                 "  --screen S    the screen to fill, counted from 0\n"
                 "  --no-sound    no sound from the films\n"
                 "  --live URL    what the \"livefeed\" command shows (av://v4l2:/dev/video0)\n"
                 "  -h, --help    print this help and exit\n"
                 "  --version     print the version and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the window system is asked for, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("vidorra %s\n", NORVANE_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // The window class (WM_CLASS on X11) by which show-control programs look for their player.
    app.setApplicationName(QStringLiteral("TFormVidorra"));
    // libmpv reads and writes numbers with the C locale's decimal point.
    std::setlocale(LC_NUMERIC, "C");

    QString error;
    const QStringList arguments = app.arguments().mid(1);
    const auto options = ParsePlayerOptions(arguments, QCoreApplication::applicationDirPath(),
                                            ReadNetPort(QCoreApplication::applicationDirPath()), &error);
    if (!options) {
        std::fprintf(stderr, "vidorra: %s\n", qPrintable(error));
        PrintUsage(stderr);
        return 2;
    }
    SetLogRole(options->logRole());

    VideoWindow window;
    window.setWindowTitle(options->caption());
    MpvVideoOutput output(window, options->sound);
    if (!output.ok()) {
        VLog(output.error());
        return 1;
    }
    PlayerSession::Options sessionOptions;
    sessionOptions.reportPositions = options->reportsPositions();
    sessionOptions.liveUrl = options->liveUrl;
    PlayerSession session(output, sessionOptions);
    PlayerLink link(std::make_unique<QTcpSocket>(), options->host, options->port, options->replyEnd());

    QObject::connect(&link, &PlayerLink::record, &session, &PlayerSession::handleRecord);
    QObject::connect(&session, &PlayerSession::reply, &link, &PlayerLink::send);
    QObject::connect(&session, &PlayerSession::closeRequested, &app, [] {
        VLog(QStringLiteral("closing on request"));
        QCoreApplication::quit();
    });
    QObject::connect(&session, &PlayerSession::restoreRequested, &window,
                     [&window, &options] { window.showOn(options->screen, options->windowed); });
    if (options->pings()) session.setPingInterval(kPingMs);

    QLocalServer local;
    ServeLocalCommands(local, options->caption(), session);

    int screen = options->screen;
    if (screen < 0) {
        // The operator's screen is the first; the main player takes the next one, the secondary
        // the one after, as far as there are screens.
        const int count = static_cast<int>(QGuiApplication::screens().size());
        screen = std::min(options->role == PlayerOptions::Role::Secondary ? 2 : 1, count - 1);
    }
    window.showOn(screen, options->windowed);

    VLog(QStringLiteral("\"%1\" connecting to %2:%3")
             .arg(options->caption(), options->host)
             .arg(options->port));
    link.start();
    return app.exec();
}
