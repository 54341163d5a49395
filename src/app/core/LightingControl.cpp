#include "app/core/LightingControl.h"

#include "app/core/MainShow.h"
#include "cuelist/SettingsKeys.h"
#include "dmx/DmxOutput.h"
#include "dmx/LightingLink.h"
#include "remote/commands/CommandProcessor.h"
#include "show/RunTimer.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

LightingControl::LightingControl() = default;

LightingControl::~LightingControl() = default;

void LightingControl::Created(MainShow& show) {
    OperatorPort& op = show.Operator();
    bool usb = true;
    QString artPort;
    show.SettingsFile().Read([&](const SettingsAccess& s) {
        usb = s.ReadBool(SettingKey::DmxUSB);
        artPort = s.ReadString(SettingKey::DmxArtPort).trimmed();
    });
    dmx_ = std::make_unique<DmxOutput>(op);
    dmx_->Open(usb, artPort);

    ShowHooks& hooks = show.Show().Hooks();
    hooks.dmxCue = [this, &show](int row) {
        return dmx_->DmxCue(show.Show().Cell(CueCol::File, row),
                            [&show](int value) { show.Clock().timedisplay(value); });
    };

    if (show.Options().lightPort == 0) return;
    // With a lighting port that is not the lighting program's, lighting cues exist but never reach
    // anyone: each says so.
    hooks.lightingSelected = [this, &op](int) {
        if (!lighting_ || !lighting_->Connected())
            op.ShowInformation(QStringLiteral("Not Connected"),
                               QStringLiteral("No connection to NV Lighting!"));
    };
    hooks.lightingCue = [this, &show](int row) {
        const QString text = show.Show().Cell(CueCol::File, row);
        if (!lighting_) {
            Log(QStringLiteral("Lighting cue not sent: NV Lighting is not connected"));
            return true;
        }
        return lighting_->LightingCue(row, text, show.State().AdvanceMode);
    };
    hooks.allStopped = [this] {
        if (lighting_) lighting_->CancelWait();
    };
}

void LightingControl::DeferredStartup(MainShow& show) {
    if (show.Options().lightPort != kLightingPort) return;
    LightingLink::Hooks h;
    h.play = [&show](const QString& command) {
        if (CommandProcessor* c = show.Remote().Commands()) c->ProcessMsg(command);
    };
    h.waitOver = [&show](int row) {
        // The operator may have moved on meanwhile: then the selection stays where it is now.
        if (show.Show().CurrentRow() == row && !show.Closing) show.Show().Runs().BumpRow(true);
    };
    h.connectedChanged = [this](bool connected) {
        if (onLightingConnected) onLightingConnected(connected);
    };
    lighting_ =
        std::make_unique<LightingLink>(show.Operator(), QHostAddress::Any, kLightingPort, std::move(h));
    QString peer;
    show.SettingsFile().Read([&](const SettingsAccess& s) { peer = s.ReadString(SettingKey::LightPeer); });
    lighting_->SetPreferredPeer(peer);
    if (!lighting_->Start())
        show.Operator().ShowError(
            QStringLiteral("Network Settings problem"),
            QStringLiteral("There is a conflict in local network communication addresses."));
}

void LightingControl::CloseRequested(MainShow& show) {
    ShowHooks& hooks = show.Show().Hooks();
    hooks.dmxCue = nullptr;
    hooks.lightingCue = nullptr;
    hooks.lightingSelected = nullptr;
    hooks.allStopped = nullptr;
    if (dmx_) {
        // The stage goes dark before the program does.
        dmx_->Blackout();
        dmx_->Close();
    }
    if (lighting_) lighting_->Shutdown();
}

}  // namespace nv
