#pragma once
// Lighting and DMX in the program: the DMX output (Art-Net or the USB interface, chosen by the
// DMX settings at start-up) with the DMX command cues, and the link to the lighting program with
// the lighting cues. They take part in start-up and shutdown and plug into the show control's
// hooks: a DMX cue's channel 0 drives the show clock; "play" from the lighting program goes to
// the text command processor; the end of a lighting cue's wait moves the selection on when it
// still stands on that cue.
//
// Threads: main thread only.
#include <QString>
#include <functional>
#include <memory>

#include "app/core/ShowParticipant.h"

namespace nv {

class DmxOutput;
class LightingLink;

class LightingControl : public ShowParticipant {
  public:
    // The only port on which the lighting program's server opens.
    static constexpr int kLightingPort = 5085;

    LightingControl();
    ~LightingControl() override;

    void Created(MainShow& show) override;
    void DeferredStartup(MainShow& show) override;
    void CloseRequested(MainShow& show) override;

    // Null until created (the link: unless the lighting port is 5085).
    DmxOutput* Dmx() { return dmx_.get(); }
    LightingLink* Lighting() { return lighting_.get(); }

    // The "NV Lighting is connected" indicator; the view sets it.
    std::function<void(bool connected)> onLightingConnected;

  private:
    std::unique_ptr<DmxOutput> dmx_;
    std::unique_ptr<LightingLink> lighting_;
};

}  // namespace nv
