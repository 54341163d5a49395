#pragma once
// The link to a digital mixing desk: "Mixer Mute & Control" cues switch a range of the desk's input
// channels on and off, or send it free OSC commands, as UDP datagrams to the desk's host and port.
//
// The desk's address may be an IP address (used as it is) or a host name, which is looked up in
// the background; the show never waits for a name server. While the name is not (yet) known, a cue
// logs one line saying so and sends nothing; a failed lookup is tried again at the next cue.
// "Connected" means the desk's address is known and the link can send; UDP itself has no
// connection, so a desk that is switched off does not show.
//
// Threads: main thread only. MixerCue waits 12 ms after each datagram while events keep running,
// so that a long cue does not flood the desk; during those waits other handlers may run, change
// the target or the range (taken from the next message on), parse another cue (the running cue
// keeps the texts it started with) or even destroy the link (the cue then stops).
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>
#include <functional>
#include <memory>

#include "remote/mixer/MixerChannels.h"
#include "remote/mixer/MixerSettings.h"

namespace nv {

class OperatorPort;

class MixerLink {
  public:
    static constexpr int kMessageGapMs = 12;

    // Receives the text of an error that ends a cue halfway (an "f" value that is no number); the
    // owner hands it to the program's error report.
    using ErrorReport = std::function<void(const QString& text)>;

    MixerLink(const MixerSettings& settings, OperatorPort& op, ErrorReport onError);
    ~MixerLink();
    MixerLink(const MixerLink&) = delete;
    MixerLink& operator=(const MixerLink&) = delete;

    // Reads a mixer cue's text against the link's channel range (MixerChannels::ParseMutes). Call it
    // when the cue is prepared; MixerCue sends what the last call left.
    bool ParseMutes(const QString& command);
    bool RawMode() const { return channels_.RawMode(); }
    const MixerChannels& Channels() const { return channels_; }

    // Runs a mixer cue whose text was given to ParseMutes last (the "Mixer"/"Mute" lines are logged
    // when logging is on; the failures are logged always):
    //  - no range chosen (Mixer End 0 or below): the operator gets "Mixer Channel problem" and
    //    nothing is sent, in raw mode too;
    //  - the desk's address not known: one log line, nothing sent;
    //  - raw mode: each piece of `command` between ";" (blanks around it dropped, empty pieces
    //    skipped) is logged as "Mixer " + piece and sent as one message;
    //  - channel list: each channel of the range, clamped to 1..32 (what lies outside is logged
    //    once per range), is logged as "Mute " + text and sent, e.g. '/ch/05/mix/on ,i 1'.
    // A command whose "f" value is no number ends the cue there: the messages before it are sent,
    // none after, and the error goes to the ErrorReport. A piece that does not begin with "/" is
    // logged and skipped.
    // Returns true when the cue ran to its end; false when it sent nothing or stopped halfway (the
    // caller then leaves the selection where it is).
    bool MixerCue(const QString& command);

    // Set Defaults: a new desk address (looked up again when it is a name) and channel range,
    // without a restart.
    void SetTarget(const QString& host, int port);
    void SetRange(int start, int end);
    void Apply(const MixerSettings& settings);

    const QString& Host() const { return host_; }
    int Port() const { return port_; }
    int RangeStart() const { return start_; }
    int RangeEnd() const { return end_; }
    // The address datagrams go to; null while the host name is not known.
    QHostAddress Address() const { return address_; }

    // Whether the link can send: the desk's address is known and the port is a UDP port. The
    // callback runs on every change (Set Defaults shows it as "Connected to Mixer").
    bool Connected() const { return connected_; }
    void OnConnectedChanged(std::function<void(bool connected)> callback);

  private:
    struct Outgoing {
        QString text;     // what StrToOsc reads
        QString logLine;  // "Mixer ..." or "Mute ..."
    };

    void Resolve();
    void LookupDone(int lookupId, const QList<QHostAddress>& addresses, const QString& errorText);
    void UpdateConnected();
    bool ReadyOrLog();
    void LogRangeOutsideOnce(int start, int end);

    OperatorPort& op_;
    ErrorReport onError_;
    std::function<void(bool)> onConnectedChanged_;
    MixerChannels channels_;

    QString host_;
    int port_ = 0;
    int start_ = 0;
    int end_ = 0;
    QHostAddress address_;
    static constexpr int kNoLookup = -1;
    static constexpr int kLookupStarting = -2;  // lookupHost has been called and not returned yet
    int lookupId_ = kNoLookup;                  // the pending host name lookup
    QString lookupError_;
    bool connected_ = false;
    bool rangeOutsideLogged_ = false;

    QUdpSocket socket_;
    // Cleared by the destructor, so that a cue waiting between messages notices.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nv
