#include "app/core/HeadlessRunner.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/core/HeadlessOperator.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "app/core/OperatorLines.h"
#include "app/core/SignalCloser.h"
#include "app/core/WebRemoteControl.h"
#include "remote/commands/CommandProcessor.h"
#include "remote/commands/StdinCommands.h"
#include "support/Delay.h"
#include "support/Log.h"

namespace nv {

int RunHeadless(GuardedApplication<QCoreApplication>& app, const QString& programPath,
                const QStringList& arguments) {
    HeadlessOperator op;
    MainShow show(op, ProgramPaths::ForProgram(programPath));
    app.onException = [&](const QString& text) { show.AppException(text); };

    bool closed = false;
    std::function<void()> close = [&] {
        if (closed) return;
        // A load in progress finishes first, so the close never works on a half-filled table.
        if (show.Cues().Reading) {
            QTimer::singleShot(50, close);
            return;
        }
        closed = true;
        SetApplicationTerminating();
        show.FormCloseQuery();
        show.FormClose(true);
        QCoreApplication::quit();
    };
    show.onCloseRequested = close;
    // Without a window the operator reads the device's state on standard error: it is a notice of
    // the "output" kinds, which the headless operator prints there.

    SignalCloser signalCloser(close);

    if (!show.FormCreate(arguments)) {
        app.onException = nullptr;
        return 1;
    }
    // Every line on standard input is a text command (or an operator's key or click), so a terminal
    // or a script runs the show.
    std::unique_ptr<OperatorLines> lines;
    std::unique_ptr<StdinCommands> input;
    QTimer::singleShot(0, [&] {
        show.DeferredStartup();
        show.FormActivate();
        lines = std::make_unique<OperatorLines>(show.Show().Keys(), [&show](const QString& line) {
            if (CommandProcessor* commands = show.Remote().Commands()) commands->ProcessMsg(line);
        });
        lines->onWebRemote = [&show](bool on) {
            WebRemoteControl& web = show.Remote().Web();
            web.Enable(on);
            // The operator has no QR window here: the address goes to standard error.
            if (on)
                std::fprintf(stderr, "norvane: web remote page at %s\n", qPrintable(web.PageAddress()));
            else
                std::fprintf(stderr, "norvane: web remote off\n");
        };
        lines->onDelete = [&show, &op] {
            op.AnswerNext(mbYes);
            show.List().Delete(-1, -1);
        };
        input = std::make_unique<StdinCommands>([&lines](const QString& line) { lines->Line(line); });
        std::fprintf(stderr, "norvane: running without a window; press Ctrl+C to close.\n");
    });
    const int status = QCoreApplication::exec();
    input.reset();
    close();
    app.onException = nullptr;
    return status;
}

}  // namespace nv
