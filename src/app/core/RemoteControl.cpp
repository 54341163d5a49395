#include "app/core/RemoteControl.h"

#include "app/core/MainShow.h"
#include "app/core/WebRemoteControl.h"
#include "remote/commands/CommandProcessor.h"
#include "remote/commands/StreamDeckFile.h"
#include "remote/link/OscLink.h"
#include "remote/link/OscLinkSettings.h"
#include "remote/link/PlayButtonSync.h"
#include "remote/midi/MidiLink.h"
#include "remote/mixer/MixerChannels.h"
#include "remote/mixer/MixerLink.h"
#include "remote/mixer/MixerSettings.h"

namespace nv {

RemoteControl::RemoteControl() : web_(std::make_unique<WebRemoteControl>()) {}

RemoteControl::~RemoteControl() {
    // MIDI input drives the show through the show control: its port closes first.
    midi_.reset();
    // Pages hand their text to the command processor.
    web_.reset();
    // The sync link hands lines to the command processor, which sends its replies over the OSC
    // link: they go in that order.
    sync_.reset();
    commands_.reset();
    osc_.reset();
}

void RemoteControl::Created(MainShow& show) {
    OperatorPort& op = show.Operator();
    // A failed OSC command is answered where the other replies go: to the sender of the datagram.
    osc_ = std::make_unique<OscLink>(OscLinkSettings::Read(show.SettingsFile()), op, [this](const QString& text) {
        commands_->Parsemsg(text, CommandOrigin{[this](const QString& failure) {
                                if (osc_) osc_->SendToReplyPeer((QStringLiteral("/reply/error ") + failure).toUtf8());
                            }});
    });
    commands_ = std::make_unique<CommandProcessor>(op, show.Show(), *osc_, QStringLiteral(NORVANE_VERSION));
    sync_ = std::make_unique<PlayButtonSync>(*osc_, show.SettingsFile(), op,
                                             [this](const QString& text) { commands_->ProcessMsg(text); });
    streamDeck_ = std::make_unique<StreamDeckFile>(show.StreamDeckFile);

    ShowHooks& hooks = show.Show().Hooks();
    hooks.oscCue = [this](const QString& command) { osc_->OscCommandCue(command); };
    hooks.syncEcho = [this](const QString& text) { sync_->Send(text); };
    hooks.streamDeck = [this, &show] { WriteStreamDeck(show); };

    const MainSettings& o = show.Options();
    midi_ =
        std::make_unique<MidiLink>(MidiSettings{o.midiInPort, o.midiOutPort, o.midiChannel}, op, show.Show());
    midi_->onOutputChosen = [&show] { show.Show().Kinds().AddMidiOutput(); };
    hooks.midiParse = [this](const QString& command) { return midi_->ParseMidi(command); };
    hooks.midiCue = [this](int) { return midi_->MidiCue(); };

    mixer_ = std::make_unique<MixerLink>(MixerSettings::Read(show.SettingsFile()), op,
                                         [&show](const QString& text) { show.AppException(text); });
    hooks.mixerParse = [this](const QString& command) { return mixer_->ParseMutes(command); };
    hooks.mixerCheck = [this](const QString& command) {
        MixerChannels scratch;
        return scratch.ParseMutes(command, mixer_->RangeStart(), mixer_->RangeEnd());
    };
    hooks.mixerCue = [this, &show](int row) { return mixer_->MixerCue(show.Show().Cell(CueCol::File, row)); };

    osc_->Start();
    sync_->Start();
    midi_->GetMidi();
    web_->Created(show);
}

void RemoteControl::WriteStreamDeck(MainShow& show) {
    const int mode = show.Options().streamDeck;
    if (mode == 0) return;
    const int row = show.Cues().CurrentRow;
    const auto& keys = show.Cues().Runtime().CueCallKey;
    const QString key = row >= 0 && static_cast<std::size_t>(row) < keys.size()
                            ? keys[static_cast<std::size_t>(row)]
                            : QString();
    try {
        streamDeck_->SendStreamDeck(mode, row, key);
    } catch (const StreamDeckFileError& e) {
        // Reported like any error no command caught, without unwinding the selection under way.
        show.AppException(QString::fromStdString(e.what()));
    }
}

void RemoteControl::CloseRequested(MainShow& show) {
    ShowHooks& hooks = show.Show().Hooks();
    hooks.oscCue = nullptr;
    hooks.syncEcho = nullptr;
    hooks.streamDeck = nullptr;
    hooks.midiParse = nullptr;
    hooks.midiCue = nullptr;
    hooks.mixerParse = nullptr;
    hooks.mixerCheck = nullptr;
    hooks.mixerCue = nullptr;
    web_->CloseRequested(show);
    if (midi_) midi_->CloseDevs();
    if (sync_) sync_->Shutdown();
    if (osc_) osc_->Stop();
}

void RemoteControl::Closing(MainShow& show) {
    MainSettings& o = show.Options();
    if (midi_) {
        o.midiInPort = midi_->InputName();
        o.midiOutPort = midi_->OutputName();
    }
    if (!sync_) return;
    // The close writes these keys again from the options: they must be what the menu chose.
    o.sendPlay = sync_->Sending();
    o.getPlay = sync_->Receiving();
    o.syncUDP = sync_->UsesUdp();
    o.syncIP = sync_->SyncIP();
}

}  // namespace nv
