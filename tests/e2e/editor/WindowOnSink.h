#pragma once
// The desktop program's folder for end-to-end tests that listen to it: a PulseAudio server of the
// test's own with a null sink, the environment pointed at it (given back at the end), the engine's
// device that reaches it written into norvane.ini, and a way to hear a tone on the sink's monitor
// after an action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <functional>

#include "EnvRestore.h"
#include "PulseDevice.h"
#include "PulseServer.h"
#include "SinkRecorder.h"
#include "TempDir.h"
#include "ToneLevels.h"
#include "support/IniFile.h"

namespace nv::test {

inline void PumpEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class WindowOnSink {
  public:
    // Declared first: the server's folder lives in it.
    TempDir dir;
    int device = 0;

    // Folders "program" (with an empty program file and its norvane.ini) and "show" under `dir`.
    WindowOnSink()
        : restore_{"HOME", "XDG_CONFIG_HOME", "PULSE_SERVER", "PULSE_RUNTIME_PATH"}, server_(MakeFolders()) {
        if (!server_.Running()) {
            why_ = "the PulseAudio server did not start: " + server_.Output().toStdString();
            return;
        }
        setenv("HOME", qPrintable(dir.file("home")), 1);
        setenv("XDG_CONFIG_HOME", qPrintable(dir.file("config")), 1);
        setenv("PULSE_SERVER", qPrintable(server_.Address()), 1);
        unsetenv("PULSE_RUNTIME_PATH");
        const auto [number, name] = PulseDevice();
        device = number;
        if (device <= 0) {
            why_ = "the engine lists no device that reaches PulseAudio";
            return;
        }
        dir.write("program/norvane", "");
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "Device", device);
        ini.WriteString("Settings", "DeviceName", name);
        ini.UpdateFile();
    }

    // Why the test cannot run here (tools missing, no server, no device); empty when it can.
    static std::string Missing() {
        for (const char* tool : {"pulseaudio", "parec"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return std::string(tool) + " is not installed";
        return {};
    }
    const std::string& Failed() const { return why_; }
    QString Program() const { return dir.file("program/norvane"); }

    // Runs `act` and listens for up to 10 s for a tone of `hz` lasting `seconds`.
    bool Hears(double hz, double seconds, const std::function<void()>& act) {
        SinkRecorder recorder(QProcessEnvironment::systemEnvironment(),
                              QStringLiteral("%1.monitor").arg(PulseServer::kSink), dir.file("rec.raw"));
        if (!recorder.Started()) return false;
        PumpEvents(1000);
        const std::size_t quiet = recorder.Samples().size();
        act();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            PumpEvents(200);
            std::vector<float> after = recorder.Samples();
            if (after.size() <= quiet) continue;
            after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(quiet));
            if (FindSpan(ToneLevels(after, SinkRecorder::kRate, hz, SinkRecorder::kRate / 20), 0.05, seconds,
                         0.05)
                    .found)
                return true;
        }
        return false;
    }

  private:
    QString MakeFolders() {
        for (const char* sub : {"pulse", "home", "config", "program", "show"})
            QDir(dir.path()).mkpath(sub);
        return dir.file("pulse");
    }

    EnvRestore restore_;
    PulseServer server_;
    std::string why_;
};

}  // namespace nv::test
