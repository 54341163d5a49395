/*
 * Sets up the DMX output and the lighting program link in three stages driven by the show: Created
 * opens DMX from the settings and installs the cue hooks, DeferredStartup starts the link only
 * when the lighting port is 5085, and CloseRequested removes the hooks and shuts both down. The
 * hooks reach dmx_ and lighting_ through this object. Removing them first at close keeps a late
 * cue from reaching an output that is being shut.
 */
#include "app/core/LightingControl.h"

#include <algorithm>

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
    SacnSettings sacn;
    QString cid;
    show.SettingsFile().Read([&](const SettingsAccess& s) {
        usb = s.ReadBool(SettingKey::DmxUSB);
        artPort = s.ReadString(SettingKey::DmxArtPort).trimmed();
        sacn.enabled = s.ReadBool(SettingKey::DmxSacn);
        sacn.source.universe = s.ReadInt(SettingKey::DmxSacnUniverse);
        sacn.source.priority = s.ReadInt(SettingKey::DmxSacnPriority);
        sacn.source.name = s.ReadString(SettingKey::DmxSacnSourceName);
        sacn.unicast = s.ReadString(SettingKey::DmxSacnUnicast).trimmed();
        sacn.interfaceName = s.ReadString(SettingKey::DmxSacnInterface).trimmed();
        cid = s.ReadString(SettingKey::DmxSacnCID);
    });
    dmx_ = std::make_unique<DmxOutput>(op);
    dmx_->Open(usb, artPort);
    if (sacn.enabled) {
        // Out-of-range values are reported once and then clamped to the nearest bound, so a
        // universe of 0 is sent as 1.
        if (sacn.source.universe < 1 || sacn.source.universe > kSacnMaxUniverse ||
            sacn.source.priority < 0 || sacn.source.priority > kSacnMaxPriority) {
            op.Notice(QStringLiteral("sacn"),
                      QStringLiteral("sACN: universe %1 or priority %2 is out of range (1..63999, 0..200); "
                                     "the nearest valid value is used")
                          .arg(sacn.source.universe)
                          .arg(sacn.source.priority));
            sacn.source.universe = std::clamp(sacn.source.universe, 1, kSacnMaxUniverse);
            sacn.source.priority = std::clamp(sacn.source.priority, 0, kSacnMaxPriority);
        }
        // A receiver tells sources apart by their CID: it stays the same from one run to the next.
        if (const auto kept = ParseSacnCid(cid)) {
            sacn.source.cid = *kept;
        } else {
            // A missing or unreadable CID gets a new one that is written back at once, so the next
            // run reuses it.
            sacn.source.cid = NewSacnCid();
            show.SettingsFile().WriteString(SettingKey::DmxSacnCID, SacnCidText(sacn.source.cid));
        }
        dmx_->UseSacn(sacn);
    }

    ShowHooks& hooks = show.Show().Hooks();
    hooks.dmxCue = [this, &show](int row) {
        // The cue's File cell is the DMX command text; the callback lets the cue set the show
        // clock.
        return dmx_->DmxCue(show.Show().Cell(CueCol::File, row),
                            [&show](int value) { show.Clock().timedisplay(value); });
    };

    // With lighting port 0 the lighting hooks are left unset.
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
        // lighting_ is created only in DeferredStartup and only for port 5085, so for any other
        // nonzero port the cue is logged and true is returned.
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
    // The link listens on every local address at port 5085; the preferred peer from the settings
    // is given to it before Start.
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
    // The hooks go first, so a cue fired during shutdown cannot reach the DMX output or the link.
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
