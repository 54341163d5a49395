#pragma once
// The volume and mute switch of the PulseAudio (or PipeWire-Pulse) server's default sink.
//
// The link runs on a plain libpulse main loop that is turned only inside our calls, on the calling
// thread, so no extra thread exists and no call waits past its deadline. The default sink is looked
// up on every call, so a change of the default output in the desktop's sound settings is followed.
//
// Threads: one thread at a time (the one calling); blocking up to the deadline given.
#include <memory>
#include <string>

#include "support/SystemVolumeBackend.h"

struct pa_mainloop;
struct pa_context;
struct pa_operation;

namespace nv {

class PulseSinkVolume : public SystemVolumeBackend {
  public:
    // Connects to `server` (empty: the session's server, from PULSE_SERVER or the user's runtime
    // folder) without starting one, and checks that a default sink with a volume exists. Returns
    // null and fills `error` when that fails.
    static std::unique_ptr<PulseSinkVolume> Open(const QString& server,
                                                 SystemVolumeClock::time_point deadline,
                                                 SystemVolumeOpenError* error);
    ~PulseSinkVolume() override;
    PulseSinkVolume(const PulseSinkVolume&) = delete;
    PulseSinkVolume& operator=(const PulseSinkVolume&) = delete;

    std::optional<double> Volume(SystemVolumeClock::time_point deadline) override;
    bool SetVolume(double position, SystemVolumeClock::time_point deadline) override;
    std::optional<bool> Muted(SystemVolumeClock::time_point deadline) override;
    bool SetMuted(bool muted, SystemVolumeClock::time_point deadline) override;
    bool Connected() const override { return connected_; }
    QString LastDetail() const override { return detail_; }

  private:
    struct SinkState;

    PulseSinkVolume();
    bool Connect(const QString& server, SystemVolumeClock::time_point deadline);
    // Reads the default sink; false when there is none or the server did not answer in time.
    bool ReadDefaultSink(SinkState* sink, SystemVolumeClock::time_point deadline);
    // Turns the main loop until `op` has finished; cancels it and drops the link when time runs out.
    bool Finish(pa_operation* op, SystemVolumeClock::time_point deadline);
    bool Iterate(SystemVolumeClock::time_point deadline);
    void Fail(const QString& what);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
    bool timedOut_ = false;
    QString detail_;
};

}  // namespace nv
