#pragma once
// The link to the lighting program "NV Lighting": a TCP server the lighting program connects to
// as its one client. A lighting cue sends its text unchanged; the lighting program answers "done"
// when a cue has finished, "error ..." when something is wrong, and "play ..." to fire a cue here.
//
// Messages from the lighting program end at a line end (at most kMessagesPerTurn are handled per
// turn of the event loop); text that stops without one counts as a message once nothing more
// arrived for a moment, so "done" sent bare still counts while a line
// that comes in pieces is read whole. Text is lower-cased before it is read.
//
// A lighting cue whose text begins with "play" and that moves the selection on at its end waits
// for "done" (at most five minutes). The wait is a state, not a loop: the show keeps running and
// everything else works meanwhile. It ends with "done", the time limit, the lighting program going
// away or a socket error (then the selection moves on as the cue asked), or with Stop All or
// another waiting lighting cue (then nothing moves). A second Go on the cue that waits does not
// send it again.
//
// When the lighting program goes away the server keeps listening, so it can connect again
// without a restart of this program.
//
// Strangers cannot hold the link: with a preferred address set (the LightPeer setting), a
// connection from there always takes the link, and cue texts go to no other address; without one,
// a connection that sent nothing the lighting program says ("done", "error", "play") within
// kFirstMessageMs is an idle stranger, whose place a new connection takes. Connecting, going away
// and the lighting program's errors are told in the status row (kind "lighting"), never in a box:
// a peer must not make the operator click, nor stack boxes by connecting again and again.
//
// Threads: main thread only; socket events arrive through the event loop.
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace nv {

class OperatorPort;

class LightingLink {
  public:
    static constexpr int kWaitLimitMs = 5 * 60 * 1000;
    static constexpr int kQuietMs = 50;           // a message without a line end is whole after this
    static constexpr int kLongestMessage = 4096;  // longer text without a line end is dropped
    static constexpr int kFirstMessageMs = 3000;
    static constexpr int kMessagesPerTurn = 16;

    struct Hooks {
        // "play " + the text after "play", for the command processor.
        std::function<void(const QString& command)> play;
        // The wait for "done" of the cue on `row` is over and the selection may move on.
        std::function<void(int row)> waitOver;
        // The "NV Lighting is connected" indicator.
        std::function<void(bool connected)> connectedChanged;
    };

    // `waitLimitMs`: how long a cue waits for "done" at most.
    LightingLink(OperatorPort& op, QHostAddress address, quint16 port, Hooks hooks,
                 int waitLimitMs = kWaitLimitMs);
    ~LightingLink();
    LightingLink(const LightingLink&) = delete;
    LightingLink& operator=(const LightingLink&) = delete;

    // Opens the server and logs "Waiting for NV Lighting..."; false when the port cannot be had.
    bool Start();
    // The lighting program's address (empty: whoever connects); `firstMessageMs` for tests.
    void SetPreferredPeer(const QString& address, int firstMessageMs = kFirstMessageMs);
    // The program closes: the client goes without the "Disconnected" box, the server stops.
    void Shutdown();

    // A lighting cue fired from `row` with its advance mode. Returns true when the selection may
    // move on now; false while the cue waits for "done" (the link moves it on itself later) or
    // when a second Go on the waiting cue was not sent.
    bool LightingCue(int row, const QString& text, int advanceMode);
    // Stop All: a wait ends without moving the selection.
    void CancelWait();

    bool Connected() const { return client_ != nullptr; }
    bool Done() const { return done_; }
    bool Waiting() const { return waitRow_ >= 0; }
    int WaitRow() const { return waitRow_; }
    quint16 Port() const { return server_.serverPort(); }

  private:
    void NewConnection();
    void Adopt(QTcpSocket* s);
    bool IsPreferred(const QTcpSocket* s) const;
    void Disconnected();
    void ReadClient();
    void Message(const QString& text);
    void SetDone(const QString& why);
    void EndWait(bool moveOn, const QString& why);
    void Send(const QString& text);

    OperatorPort& op_;
    QHostAddress address_;
    quint16 port_;
    Hooks hooks_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray pending_;
    QTimer quiet_;
    QTimer waitLimit_;
    int waitLimitMs_;
    bool done_ = true;
    int waitRow_ = -1;
    bool closing_ = false;
    QString preferred_;
    int firstMessageMs_ = kFirstMessageMs;
    qint64 connectedAtMs_ = 0;
    bool spoken_ = false;  // the client sent something the lighting program says
    bool readScheduled_ = false;
};

}  // namespace nv
