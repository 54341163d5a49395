#pragma once
// One copy of the real program running without a window, in a folder of its own: a copy of the
// binary beside its own settings file, a private runtime folder and a show folder that is also its
// current directory (so its log lands there). Commands go in on standard input; what the program
// did is read back from its log and its standard error.
//
// Threads: one test thread. Waits pump that thread's events, so sockets of the test keep working.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <vector>

#include "TempDir.h"
#include "TestShowFiles.h"
#include "cuelist/CueRecord.h"

namespace nv::test {

class NorvaneInstance {
  public:
    // Writes the settings every instance needs: no sound card (device 0), verbose log, its own
    // free OSC port, replies sent to a free port nobody reads unless the test says otherwise.
    // The program is the one this build made, or the one NORVANE_TEST_BINARY names (a build with
    // sanitizers, for long runs by hand).
    NorvaneInstance();
    // Ends the program by its pid if a test left it running.
    ~NorvaneInstance();
    NorvaneInstance(const NorvaneInstance&) = delete;
    NorvaneInstance& operator=(const NorvaneInstance&) = delete;

    // A key of section [Settings]; only before Start.
    void Set(const QString& key, const QString& value);
    void Set(const QString& key, int value) { Set(key, QString::number(value)); }
    // A key of another section; only before Start.
    void SetIn(const QString& section, const QString& key, const QString& value);
    int OscPort() const { return oscPort_; }
    // The folder the program runs from (programs it starts from there go beside it).
    QString ProgramFolder() const { return dir_.file("program"); }
    // An environment variable of the program (and of what it starts); only before Start.
    void SetEnv(const QString& key, const QString& value) { env_.insert(key, value); }

    // A silent 16-bit stereo WAV of `seconds` in the show folder; returns its file name.
    QString WriteWav(const QString& name, double seconds) const;
    // Writes the show file and returns its path.
    QString WriteShow(const std::vector<CueRecord>& cues) const;

    // Starts the program on the show and waits until it says it runs. False (with the reason in
    // `why`) when it does not come up within the time.
    bool Start(const QString& show, QString* why);
    void Command(const QString& line);
    // True while the program runs; its process id (0 when it does not run).
    bool Running() const { return process_.state() == QProcess::Running; }
    qint64 Pid() const { return process_.processId(); }
    // The program's log so far, and a wait (with events pumped) until it holds `text`.
    QString LogText() const;
    bool WaitForLog(const QString& text, int timeoutMs);
    // Counts of `text` in the log.
    int LogCount(const QString& text) const;
    // The program's settings file as it stands (after the program ended: what it wrote back).
    QString SettingsText() const;
    // Standard error so far.
    QByteArray Errors();
    // SIGTERM and wait; returns the exit code, or -1 when it did not end normally.
    int Terminate();
    // Stops every cue ("stopall" on standard input), then Terminate: for tests about something
    // else than closing while cues play.
    int StopAllAndTerminate();

  private:
    TempDir dir_;
    QString program_;
    QString ini_;
    int oscPort_ = 0;
    QProcess process_;
    // Set on top of the environment the test process has when the program starts.
    QProcessEnvironment env_;
    QByteArray err_;
};

// An OSC command cue: `text` is "address argument".
CueRecord OscCue(const QString& name, const QString& text);

// Creates the application object once, so that waits can pump events.
void EnsureApplication();
// Pumps events for `ms` milliseconds.
void Pump(int ms);

}  // namespace nv::test
