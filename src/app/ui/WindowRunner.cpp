/*
 * Starts the desktop program in a set order: screen DPI, splash, style, operator port, show and
 * main window. The show's start-up then runs before the window appears. beforeMessage and the
 * exception hook capture locals of this function, so both are cleared on every return. A
 * termination signal closes the window, retrying every 50 ms while the cue list is being read.
 */
#include "app/ui/WindowRunner.h"

#include <QScreen>
#include <QSplashScreen>
#include <QTimer>
#include <functional>

#include "app/core/MainShow.h"
#include "app/core/SignalCloser.h"
#include "app/ui/BrandPicture.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"
#include "support/Delay.h"
#include "support/Dpi.h"
#include "support/SystemVolume.h"

namespace nv {

int RunWindow(GuardedApplication<QApplication>& app, const QString& programPath,
              const QStringList& arguments) {
    QApplication::setApplicationDisplayName(QStringLiteral("Norvane Veltra"));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        SetScreenDpi(qRound(screen->logicalDotsPerInch()));

    QSplashScreen splash(BrandPicture(app.devicePixelRatio()), Qt::WindowStaysOnTopHint);
    splash.showMessage(VersionText(), Qt::AlignBottom | Qt::AlignHCenter, Qt::lightGray);
    splash.show();
    // Lets the splash paint before the slow start-up runs.
    QApplication::processEvents();

    StyleManager styles;
    styles.Apply(StyleManager::kDefaultStyle);
    WidgetOperator op;
    // A port that does not open, a settings file that cannot be read: such a message at start-up
    // takes the splash away rather than sitting behind it.
    op.beforeMessage = [&splash] {
        if (splash.isVisible()) splash.hide();
    };
    MainShow show(op, ProgramPaths::ForProgram(programPath));
    SystemVolume systemVolume;
    TNVForm1 window(show, op, styles, &systemVolume);
    app.onException = [&show](const QString& text) { show.AppException(text); };

    // A failed start-up ends the program with status 1 before the window is shown.
    if (!show.FormCreate(arguments, QRect(100, 100, 1024, 700))) {
        op.beforeMessage = nullptr;
        app.onException = nullptr;
        return 1;
    }
    window.ApplySettings();
    window.show();
    splash.finish(&window);
    op.beforeMessage = nullptr;
    // While the cue list is still being read, the close is put off in 50 ms steps instead of
    // happening mid-read.
    std::function<void()> closeOnSignal = [&] {
        if (show.Cues().Reading) {
            QTimer::singleShot(50, closeOnSignal);
            return;
        }
        window.close();
    };
    SignalCloser signalCloser(closeOnSignal);
    const int status = QApplication::exec();
    app.onException = nullptr;
    SetApplicationTerminating();
    return status;
}

}  // namespace nv
