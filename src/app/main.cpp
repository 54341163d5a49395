/*
 * Reads the command line and starts the program in one of its modes. CSV export, help and version
 * are handled first, from the first argument only, before the file limit is raised or a single
 * instance is claimed. Otherwise it picks the window or the headless run, refuses the window when
 * there is no display, makes sure only one instance runs and hands the remaining arguments to the
 * runner.
 */
#include <QCoreApplication>
#include <QStringList>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/core/CommandLine.h"
#include "app/core/GuardedApplication.h"
#include "support/FileLimit.h"
#include "app/core/HeadlessRunner.h"
#include "app/core/SingleInstance.h"

#ifdef NORVANE_HAS_WINDOW
#include <QApplication>

#include "app/ui/WindowRunner.h"
#endif

namespace {

void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: norvane [SHOW.cue]              start the desktop program\n"
                 "       norvane --headless [SHOW.cue]   run the show without a window\n"
                 "       norvane --export-csv SHOW.cue OUT.csv\n"
                 "                                       write the cue list of SHOW.cue as CSV\n"
                 "Show control for theatre: a cue list of sounds, videos, MIDI, OSC, DMX and\n"
                 "lighting cues, fired with one key or remotely.\n"
                 "\n"
                 "  --headless    no window: each line on standard input is a text command\n"
                 "                (play 3, stop, stopall, webremote on, ...)\n"
                 "  --export-csv  write the cue list as CSV without changing the show\n"
                 "  -h, --help    print this help and exit\n"
                 "  --version     print the version and exit\n");
}

bool HasDisplay() {
    // Only presence is tested: a variable set to an empty value still counts as a display.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    // Arguments are decoded with the local 8-bit encoding; argv[0] is left out.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Only the first argument selects a mode: "SHOW.cue --help" opens the show instead of printing
    // help.
    if (!args.isEmpty() && args.first() == QLatin1String("--export-csv")) {
        // The application object is made before the count is checked; "--export-csv a.cue" has two
        // arguments and exits with status 2.
        QCoreApplication app(argc, argv);
        if (args.size() != 3) {
            PrintUsage(stderr);
            return 2;
        }
        // The export's own result becomes the exit status.
        return nv::ExportCsvCommand(args.at(1), args.at(2));
    }
    if (!args.isEmpty() && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        PrintUsage(stdout);
        return 0;
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--version")) {
        std::printf("norvane %s\n", NORVANE_VERSION);
        return 0;
    }

    // Every connection costs a descriptor; the show's own files must never run short of them.
    nv::RaiseFileLimit();

    // The flag is removed, so the runners see the same arguments in both modes.
    const bool headless = !args.isEmpty() && args.first() == QLatin1String("--headless");
    if (headless) args.removeFirst();
#ifndef NORVANE_HAS_WINDOW
    // Without window support every run that is not headless ends in the message below.
    const bool window = false;
#else
    const bool window = !headless;
#endif
    // Status 2 as for a wrong command line.
    if (!headless && (!window || !HasDisplay())) {
        std::fprintf(stderr,
                     "norvane: no display to show the window on. To run the show without a window:\n"
                     "  norvane --headless SHOW.cue\n");
        return 2;
    }

#ifdef NORVANE_HAS_WINDOW
    if (window) {
        nv::GuardedApplication<QApplication> app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("norvane"));
        // The desktop entry the window belongs to (taskbar icon, Wayland's app id).
        QGuiApplication::setDesktopFileName(QStringLiteral("norvane"));
        // The trim window's preview (libmpv) reads and writes numbers in the C notation; the
        // locale is set here, before other threads run, rather than when the window opens.
        std::setlocale(LC_NUMERIC, "C");
        nv::SingleInstance instance;
        // When another instance holds the lock this one exits with status 0 instead of running.
        if (!instance.Acquire()) return 0;
        return nv::RunWindow(app, QCoreApplication::applicationFilePath(), args);
    }
#endif
    nv::GuardedApplication<QCoreApplication> app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvane"));
    nv::SingleInstance instance;
    if (!instance.Acquire()) return 0;
    // Runs only when the window was not chosen, or when the program has no window support.
    return nv::RunHeadless(app, QCoreApplication::applicationFilePath(), args);
}
