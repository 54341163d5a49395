#pragma once
// The web remote's real set-up for the tests and the benchmark: a PulseAudio server of its own
// with a null sink that a recorder listens to, a headless norvane with velmori and its page
// beside it (free ports for the WebSocket server and the page), a show of sine-tone cues, and
// the web remote switched on as the operator would.
//
// Threads: one test thread; waits pump its events.
#include <QString>
#include <memory>
#include <vector>

#include "EnvRestore.h"
#include "PulseServer.h"
#include "SinkRecorder.h"
#include "TempDir.h"
#include "remote/NorvaneInstance.h"

namespace nv::test {

struct RigTone {
    QString name;
    double hz;  // a multiple of 20, so it is whole cycles in a 50 ms window
    double seconds;
    double amplitude = 0.3;
};

class WebRemoteRig {
  public:
    static constexpr int kRate = SinkRecorder::kRate;
    static constexpr int kWindow = kRate / 20;

    WebRemoteRig();
    ~WebRemoteRig();

    // False with the reason when a part could not be had; `skip` is set when the machine lacks
    // a tool rather than the program failing.
    bool Start(const std::vector<RigTone>& tones, QString* why, bool* skip);
    // Closes the program and starts it again with the web remote on.
    bool Restart(QString* why);
    // The page's address on loopback, with its key (or without).
    QString PageUrl(bool withKey = true) const;
    // The program's WebSocket address on loopback, with the page's key.
    QString SocketUrl() const;
    NorvaneInstance& Program() { return *program_; }
    quint16 PagePort() const { return static_cast<quint16>(pagePort_); }
    quint16 SocketPort() const { return static_cast<quint16>(socketPort_); }
    // The recorded samples so far; the recording's time 0 is RecordingStartMs (epoch ms, about).
    std::vector<float> Samples() const { return recorder_->Samples(); }
    qint64 RecordingStartMs() const { return recordingStartMs_; }
    // The level of a tone in each 50 ms window of the recording.
    std::vector<double> Levels(double hz) const;
    QString Folder(const QString& name) const { return dir_.file(name); }

  private:
    bool EnableWebRemote(QString* why);

    TempDir dir_;
    std::unique_ptr<PulseServer> pulse_;
    std::unique_ptr<EnvRestore> env_;
    std::unique_ptr<NorvaneInstance> program_;
    std::unique_ptr<SinkRecorder> recorder_;
    QString show_;
    QString key_;
    int pagePort_ = 0;
    int socketPort_ = 0;
    qint64 recordingStartMs_ = 0;
};

}  // namespace nv::test
