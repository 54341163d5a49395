#pragma once
// The show's remote inputs and outputs: the text command processor, the OSC link (receiver,
// sender, replies, OSC command cues), the play-button sync with a second machine, the Stream
// Deck file, MIDI input, MIDI output cues, the mixing desk's link and the web remote. They take part in start-up and shutdown
// and plug into the show control's hooks.
//
// Threads: main thread only.
#include <QString>
#include <memory>

#include "app/core/ShowParticipant.h"

namespace nv {

class OperatorPort;
class CommandProcessor;
class OscLink;
class PlayButtonSync;
class StreamDeckFile;
class MidiLink;
class MixerLink;
class WebRemoteControl;

class RemoteControl : public ShowParticipant {
  public:
    RemoteControl();
    ~RemoteControl() override;

    void Created(MainShow& show) override;
    void CloseRequested(MainShow& show) override;
    void Closing(MainShow& show) override;

    // Null until the program is created.
    CommandProcessor* Commands() { return commands_.get(); }
    OscLink* Osc() { return osc_.get(); }
    PlayButtonSync* Sync() { return sync_.get(); }
    MidiLink* Midi() { return midi_.get(); }
    MixerLink* Mixer() { return mixer_.get(); }
    // The web remote (its server and the page program).
    WebRemoteControl& Web() { return *web_; }

  private:
    void WriteStreamDeck(MainShow& show);

    std::unique_ptr<OscLink> osc_;
    std::unique_ptr<CommandProcessor> commands_;
    std::unique_ptr<PlayButtonSync> sync_;
    std::unique_ptr<StreamDeckFile> streamDeck_;
    std::unique_ptr<MidiLink> midi_;
    std::unique_ptr<MixerLink> mixer_;
    std::unique_ptr<WebRemoteControl> web_;
};

}  // namespace nv
