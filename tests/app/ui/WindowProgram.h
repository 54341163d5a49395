#pragma once
// The desktop program as main() builds it, for widget tests: the operator port, the styles, the
// show and its window, created over a show file with the window shown and the show opened; and a
// helper for the modal dialogs the window opens.
#include <QDialog>
#include <QTimer>
#include <functional>

#include "FreePort.h"
#include "app/core/MainShow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"

namespace nv::test {

struct WindowProgram {
    // `programFile` is the (empty) program file whose folder holds norvane.ini.
    WindowProgram(const QString& programFile, const QString& show)
        : mainShow(op, ProgramPaths::ForProgram(programFile)), window(mainShow, op, styles, nullptr) {
        UseFreeOscPort(QFileInfo(programFile).absolutePath() + QStringLiteral("/norvane.ini"));
        mainShow.FormCreate({show});
        window.ApplySettings();
        window.show();
        mainShow.DeferredStartup();
        mainShow.FormActivate();
    }
    WidgetOperator op;
    StyleManager styles;
    MainShow mainShow;
    TNVForm1 window;
};

// Runs `act` once the modal dialog is on screen (the commands that open it wait first, with events
// running, so a plain queued call would come too early).
inline void WhenShown(QDialog* dialog, std::function<void()> act) {
    auto* poll = new QTimer(dialog);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, dialog, act] {
        if (!dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
}

}  // namespace nv::test
