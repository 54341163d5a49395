// velmori: the web remote's page server. It serves the page in the folder "velmori-page" among
// the program's data (beside it, or <prefix>/share/norvane when installed) on the port of
// velmori.ini ([Settings] Port, 8880; beside it, or in ~/.config/norvane when installed) and
// closes when the show program sends "close" on its local control socket. It keeps no show state: the page talks to the show
// program's WebSocket server itself.
//
// Command line: velmori [--ws-port N]   (the show program's WebSocket port, 62002); --help.
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

#include "remote/web/VelmoriSocketName.h"
#include "support/FileLimit.h"
#include "support/IniFile.h"
#include "support/ProgramLayout.h"
#include "velmori/PageServer.h"

namespace {

void Say(const QString& text) {
    std::fprintf(stderr, "velmori: %s\n", qPrintable(text));
    std::fflush(stderr);
}

int ReadPort(const nv::ProgramLayout& layout) {
    const int port = nv::IniFile(layout.UserFile(QStringLiteral("velmori.ini")))
                         .ReadInteger(QStringLiteral("Settings"), QStringLiteral("Port"), 8880);
    return port > 0 && port <= 65535 ? port : 8880;
}

void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: velmori [--ws-port N]\n"
                 "Serves the web remote's page, which runs a show of norvane from a browser.\n"
                 "norvane starts it (Options > Enable Web Remote, or \"webremote on\").\n"
                 "\n"
                 "  --ws-port N   the WebSocket port of norvane that the page connects to (62002)\n"
                 "  -h, --help    print this help and exit\n"
                 "  --version     print the version and exit\n");
}

void ServeCloseRequests(QLocalServer& local) {
    const QString name = nv::web::VelmoriSocketName();
    QLocalServer::removeServer(name);
    local.setSocketOptions(QLocalServer::UserAccessOption);
    if (!local.listen(name)) {
        Say(QStringLiteral("control socket \"%1\" not available: %2").arg(name, local.errorString()));
        return;
    }
    QObject::connect(&local, &QLocalServer::newConnection, &local, [&local] {
        while (QLocalSocket* socket = local.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                const QByteArray text = socket->read(64);
                if (text.trimmed() == "close") {
                    Say(QStringLiteral("closing on request"));
                    QCoreApplication::quit();
                }
            });
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    nv::RaiseFileLimit();
    QCoreApplication app(argc, argv);
    app.setApplicationName(nv::web::VelmoriCaption());
    const nv::ProgramLayout layout = nv::ProgramLayout::ForRunningProgram();

    velmori::PageServer::Options options;
    options.folder = layout.DataFile(QStringLiteral("velmori-page"));
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool ok = false;
        if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h")) {
            PrintUsage(stdout);
            return 0;
        }
        if (arguments[i] == QLatin1String("--version")) {
            std::printf("velmori %s\n", NORVANE_VERSION);
            return 0;
        }
        if (arguments[i] == QLatin1String("--ws-port") && i + 1 < arguments.size()) {
            const int port = arguments[++i].toInt(&ok);
            if (ok && port > 0 && port <= 65535) {
                options.webSocketPort = port;
                continue;
            }
        }
        Say(QStringLiteral("unknown argument \"%1\"").arg(arguments[i]));
        PrintUsage(stderr);
        return 2;
    }

    velmori::PageServer server(options);
    server.log = Say;
    const int port = ReadPort(layout);
    if (!server.Listen(QHostAddress::Any, static_cast<quint16>(port))) {
        Say(QStringLiteral("could not serve the page on port %1: %2").arg(port).arg(server.ErrorString()));
        return 1;
    }
    QLocalServer local;
    ServeCloseRequests(local);
    Say(QStringLiteral("serving the page on port %1 (WebSocket port %2)")
            .arg(port)
            .arg(options.webSocketPort));
    return app.exec();
}
