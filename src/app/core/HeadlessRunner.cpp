#include "app/core/HeadlessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/core/HeadlessOperator.h"
#include "app/core/MainShow.h"
#include "support/Delay.h"
#include "support/Log.h"

namespace nv {
namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &b, 1);
}

}  // namespace

int RunHeadless(GuardedApplication<QCoreApplication>& app, const QString& programPath,
                const QStringList& arguments) {
    HeadlessOperator op;
    MainShow show(op, ProgramPaths::ForProgram(programPath));
    app.onException = [&](const QString& text) { show.AppException(text); };

    bool closed = false;
    auto close = [&] {
        if (closed) return;
        closed = true;
        SetApplicationTerminating();
        show.FormCloseQuery();
        show.FormClose(true);
        QCoreApplication::quit();
    };
    show.onCloseRequested = close;

    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char buf[16];
        while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
        }
        LogIfEnabled(QStringLiteral("Closing on signal."));
        // A signal that arrives in the middle of a load or a wait is acted on once that step has
        // returned to the event loop.
        QTimer::singleShot(0, close);
    });

    show.FormCreate(arguments);
    QTimer::singleShot(0, [&] {
        show.DeferredStartup();
        show.FormActivate();
        std::fprintf(stderr, "norvane: running without a window; press Ctrl+C to close.\n");
    });
    const int status = QCoreApplication::exec();
    close();
    app.onException = nullptr;
    return status;
}

}  // namespace nv
