/*
 * Keeps the desk's address and channel range, and sends a parsed mixer cue as UDP datagrams.
 * SetTarget clears the old address and calls Resolve, which takes an IP literal at once or starts
 * a QHostInfo lookup that answers in LookupDone; both paths end in UpdateConnected. ParseMutes
 * must run before MixerCue. MixerCue turns the stored states or the raw command into texts and
 * sends each through StrToOsc and MixerOscDatagram, pausing between datagrams while lookupId_ and
 * the shared alive_ flag carry state across the pauses.
 */
#include "remote/mixer/MixerLink.h"

#include <QHostInfo>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "remote/mixer/MixerOscText.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

MixerLink::MixerLink(const MixerSettings& settings, OperatorPort& op, ErrorReport onError)
    : op_(op), onError_(std::move(onError)) {
    Apply(settings);
}

// Clearing the shared flag lets a MixerCue paused in Delay stop on return instead of touching
// members of a destroyed link; the pending lookup is aborted as well.
MixerLink::~MixerLink() {
    *alive_ = false;
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
}

void MixerLink::OnConnectedChanged(std::function<void(bool)> callback) {
    onConnectedChanged_ = std::move(callback);
}

void MixerLink::Apply(const MixerSettings& settings) {
    SetRange(settings.start, settings.end);
    SetTarget(settings.host, settings.port);
}

void MixerLink::SetRange(int start, int end) {
    // A changed range may reach outside 1..32 differently, so the once-only range warning is armed
    // again.
    if (start != start_ || end != end_) rangeOutsideLogged_ = false;
    start_ = start;
    end_ = end;
}

void MixerLink::SetTarget(const QString& host, int port) {
    const QString trimmed = host.trimmed();
    if (trimmed == host_ && (!address_.isNull() || lookupId_ >= 0)) {
        // Same host, known or being looked up: only the port changes.
        port_ = port;
        UpdateConnected();
        return;
    }
    // A new host drops the old address and any pending lookup before resolving, so an answer for
    // the old name cannot be taken for the new one.
    host_ = trimmed;
    port_ = port;
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = kNoLookup;
    lookupError_.clear();
    address_.clear();
    Resolve();
    UpdateConnected();
}

void MixerLink::Resolve() {
    if (host_.isEmpty()) {
        lookupError_ = QStringLiteral("no host given");
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(host_)) {
        address_ = literal;
        return;
    }
    // The result comes back through the event loop; the socket as context drops it when the link
    // is gone first.
    lookupId_ = kLookupStarting;
    const int id = QHostInfo::lookupHost(host_, &socket_, [this](const QHostInfo& info) {
        LookupDone(info.lookupId(), info.addresses(),
                   info.error() == QHostInfo::NoError ? QString() : info.errorString());
    });
    // Unless the answer came before lookupHost returned.
    if (lookupId_ == kLookupStarting) lookupId_ = id;
}

void MixerLink::LookupDone(int lookupId, const QList<QHostAddress>& addresses, const QString& errorText) {
    // An answer for a host that has been replaced since is dropped.
    if (lookupId_ != kLookupStarting && lookupId != lookupId_) return;
    lookupId_ = kNoLookup;
    // Desks speak IPv4; a name with both kinds of address goes to the IPv4 one.
    const auto v4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (v4 != addresses.end())
        address_ = *v4;
    else if (!addresses.isEmpty())
        address_ = addresses.first();
    // address_ was cleared before the lookup began, so it is null here only when the answer held
    // no address.
    if (address_.isNull()) {
        lookupError_ = errorText.isEmpty() ? QStringLiteral("no address found") : errorText;
        Log(QStringLiteral("Mixer host \"%1\" does not resolve: %2").arg(host_, lookupError_));
    } else {
        LogIfEnabled(QStringLiteral("Mixer host \"%1\" is %2").arg(host_, address_.toString()));
    }
    UpdateConnected();
}

void MixerLink::UpdateConnected() {
    // The port must be 1..65535; port 0 with a known address still counts as not connected.
    const bool connected = !address_.isNull() && port_ > 0 && port_ <= 65535;
    if (connected == connected_) return;
    connected_ = connected;
    if (onConnectedChanged_) onConnectedChanged_(connected_);
}

bool MixerLink::ReadyOrLog() {
    if (connected_) return true;
    if (port_ <= 0 || port_ > 65535) {
        Log(QStringLiteral("Mixer port %1 is no UDP port: mixer cue not sent").arg(port_));
        return false;
    }
    if (lookupId_ >= 0) {
        Log(QStringLiteral("Mixer host \"%1\" does not resolve yet (looking it up): mixer cue not sent")
                .arg(host_));
        return false;
    }
    Log(QStringLiteral("Mixer host \"%1\" does not resolve (%2): mixer cue not sent")
            .arg(host_, lookupError_));
    // The network may have come up since: look again for the next cue.
    lookupError_.clear();
    // Clearing the error before Resolve lets a new failure, or "no host given", replace the old
    // text.
    Resolve();
    UpdateConnected();
    return false;
}

void MixerLink::LogRangeOutsideOnce(int start, int end) {
    constexpr int kLast = MixerChannels::kChannels;
    // Logs at most once until SetRange changes the range; a range inside 1..32 never logs.
    if (rangeOutsideLogged_ || (start >= 1 && end <= kLast)) return;
    rangeOutsideLogged_ = true;
    const auto span = [](int from, int to) {
        return from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to);
    };
    QStringList left;
    // Example: range 0-40 gives "0" and "33-40", logged as "channel 0 and 33-40 not sent"; range
    // -2-5 gives "-2-0".
    if (start < 1) left << span(start, std::min(end, 0));
    if (end > kLast) left << span(std::max(start, kLast + 1), end);
    Log(QStringLiteral("Mixer range %1-%2 reaches beyond channels 1-%3: channel %4 not sent")
            .arg(start)
            .arg(end)
            .arg(kLast)
            .arg(left.join(QStringLiteral(" and "))));
}

bool MixerLink::ParseMutes(const QString& command) {
    return channels_.ParseMutes(command, start_, end_);
}

bool MixerLink::MixerCue(const QString& command) {
    // The range check comes before the address check, so an unset range reaches the operator even
    // when the desk cannot be reached.
    if (end_ <= 0) {
        op_.MessageDlg({QStringLiteral("Mixer Channel problem"),
                        QStringLiteral("You have not yet selected a mixer range.\r\n"
                                       "Please go to Options > Set Defaults to do so."),
                        MsgKind::Warning, mbOK, mbOK});
        return false;
    }
    if (!ReadyOrLog()) return false;

    // The texts are fixed before the first wait, so a cue parsed meanwhile does not mix in.
    std::vector<Outgoing> outgoing;
    if (channels_.RawMode()) {
        for (const QString& piece : command.split(QLatin1Char(';'))) {
            const QString text = piece.trimmed();
            if (!text.isEmpty()) outgoing.push_back({text, QStringLiteral("Mixer ") + text});
        }
    } else {
        LogRangeOutsideOnce(start_, end_);
        // Example: range 30-40 sends channels 30, 31 and 32. A channel ParseMutes never set sends
        // its prefix with an empty value, which StrToOsc reads as 0.
        const int last = std::min(end_, MixerChannels::kChannels);
        for (int c = std::max(start_, 1); c <= last; ++c) {
            const QString text = channels_.ChannelText(c);
            outgoing.push_back({text, QStringLiteral("Mute ") + text});
        }
    }

    // This local copy of the shared flag outlives the link, so it can still be read after a Delay
    // during which the link was destroyed.
    const std::shared_ptr<bool> alive = alive_;
    for (const Outgoing& o : outgoing) {
        LogIfEnabled(o.logLine);
        const MixerOscMessage message = StrToOsc(o.text);
        if (!message.error.isEmpty()) {
            // The rest of the cue is not sent: its later commands may depend on this one.
            if (onError_)
                onError_(message.error);
            else
                Log(message.error);
            return false;
        }
        const QByteArray datagram = MixerOscDatagram(message);
        if (datagram.isEmpty()) {
            LogIfEnabled(
                QStringLiteral("Mixer command \"%1\" does not begin with \"/\": not sent").arg(o.text));
            continue;
        }
        // The target may have changed during the last wait.
        if (!connected_) return ReadyOrLog();
        if (socket_.writeDatagram(datagram, address_, static_cast<quint16>(port_)) < 0) {
            Log(QStringLiteral("Mixer send to %1:%2 failed: %3")
                    .arg(address_.toString())
                    .arg(port_)
                    .arg(socket_.errorString()));
            return false;
        }
        Delay(kMessageGapMs);
        // Checked before the next loop pass reads any member, since the link may be gone after the
        // wait.
        if (!*alive) return false;
    }
    return true;
}

}  // namespace nv
