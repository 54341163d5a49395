#pragma once
// Play-button sync between two machines: the sending machine repeats its operator's Play, Stop
// and row clicks as text commands ("play", "stop", "goto N") to a receiving machine.
//
// Transports: OSC over UDP through the OSC link (address "/nvsound" to OSCHost:OSCSend; the
// receiving machine gets them through its own OSC receiver), or one TCP connection carrying CR LF
// lines. Over TCP the sending machine listens on SyncPort and takes one receiver at a time (a new
// one replaces the old); the receiving machine connects to SyncIP:SyncPort. Lines arriving on the
// connection, on either side, go to the command processor given to the constructor.
//
// While "Receive by TCP" is chosen, the receiving machine stays after its main machine: when the
// connection fails or closes it tries again every kReconnectMs until it is connected (the panel
// shows "No Sync" meanwhile), so a main machine that restarts is found again without the operator,
// and a receiver without a window needs nobody. Only the attempt the operator or the start-up asked
// for reports its result in a message box; the automatic ones only log (once per series) and turn
// the panel lime when they succeed. Established links send TCP keep-alive probes, so a main
// machine that vanishes without closing the connection (power, cable) is noticed within
// kKeepAliveIdleS + kKeepAliveIntervalS x kKeepAliveProbes seconds.
//
// The menu model is Choose/Choice; the status panel model is Status(). SendPlay, SyncUDP and
// GetPlay are written to the settings whenever the choice changes and by Shutdown; SyncIP when a
// new one is entered.
//
// Incoming data is bounded: the socket buffers at most kReadBufferBytes, a line longer than
// SyncLineReader::kMaxLineBytes is dropped (and logged), and at most kLinesPerTurn lines run per
// turn of the event loop, so a peer that trickles garbage never keeps the program from its other
// work (or from closing).
//
// On the sending side the link belongs to the receiving machine named by SyncPeer when it is set:
// while that machine is connected another address is turned away, and when it connects it takes
// the link back from any other. Whenever an address other than the one before (or than SyncPeer)
// takes the link, the status row says so. Outgoing data is bounded as well: while
// more than kMaxPendingWrite bytes wait for a receiver that does not read, new texts are dropped.
//
// Threads: main thread only; socket events arrive there. The command processor may run nested
// event loops and may even destroy this object; the read loop notices and stops.
#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>
#include <span>

#include "remote/link/SyncLineReader.h"
#include "remote/link/SyncStatusPanel.h"

class QTcpSocket;

namespace nv {

class OperatorPort;
class OscLink;
class Settings;

enum class SyncChoice { DontSend, SendUdp, SendTcp, ReceiveUdp, ReceiveTcp };

// The radio entries under Options > "Play Button Sync", in menu order.
struct SyncMenuEntry {
    SyncChoice choice;
    const char* caption;
    const char* hint;  // empty when none
};
std::span<const SyncMenuEntry> SyncMenuEntries();

// The number shown in "Connection to a remote Norvane failed. N" for a failed connection: the
// Winsock number of the same failure where there is one (host not found 11001, timed out 10060,
// unreachable 10065, reset 10054, access 10013, no buffers 10055, unsupported 10047, address in
// use 10048, address not available 10049), else Qt's own error number. 10061 is a refusal.
int SyncConnectErrorNumber(QAbstractSocket::SocketError error);

class PlayButtonSync {
  public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr qint64 kReadBufferBytes = 64 * 1024;
    static constexpr qint64 kMaxPendingWrite = 64 * 1024;
    static constexpr int kReconnectMs = 2000;
    static constexpr int kKeepAliveIdleS = 5;
    static constexpr int kKeepAliveIntervalS = 2;
    static constexpr int kKeepAliveProbes = 3;
    static constexpr int kLinesPerTurn = 16;

    PlayButtonSync(OscLink& osc, Settings& settings, OperatorPort& op,
                   std::function<void(const QString&)> processMsg);
    ~PlayButtonSync();
    PlayButtonSync(const PlayButtonSync&) = delete;
    PlayButtonSync& operator=(const PlayButtonSync&) = delete;

    // Start-up, after the settings file exists: reads SendPlay, GetPlay, SyncUDP, SyncIP and
    // SyncPort, shows "No Sync" when a mode is on, listens (sending over TCP) or connects
    // (receiving over TCP with a SyncIP longer than 7 characters).
    void Start();
    // A menu entry was chosen. "Receive by TCP" asks for the main machine's address first;
    // cancelling or an answer of 7 characters or fewer changes nothing.
    void Choose(SyncChoice choice);
    SyncChoice Choice() const;
    // The parent menu entry is checked while sending or receiving.
    bool MenuChecked() const { return sendPlay_ || getPlay_; }

    bool Sending() const { return sendPlay_; }
    bool Receiving() const { return getPlay_; }
    bool UsesUdp() const { return syncUdp_; }
    const QString& SyncIP() const { return syncIP_; }
    const QString& SyncPort() const { return syncPort_; }
    // The receiving machine preferred on the sync port (SyncPeer; empty: whoever connects).
    const QString& SyncPeer() const { return syncPeer_; }
    bool Listening() const { return server_.isListening(); }
    // A TCP connection to the other machine is established.
    bool Connected() const;

    // A sync text ("play", "stop", "goto N") from the operator's own action; sent only while
    // sending is on, over TCP only while a receiver is connected.
    void Send(const QString& text);

    SyncStatusPanel& Status() { return status_; }

    // While a video player reset runs, a dropped connection does not turn the panel red.
    void SetVideoResetInProgress(bool inProgress) { videoReset_ = inProgress; }

    // The program is closing: writes SendPlay, SyncUDP and GetPlay and closes the sockets without
    // turning the panel red.
    void Shutdown();

  private:
    void SaveChoice();
    void Listen();
    // `report`: the operator hears how the attempt ended (the first attempt of a choice or of the
    // start-up); automatic attempts only log.
    void ConnectToMain(bool report);
    // "Receive by TCP" is chosen with an address to connect to.
    bool WantsMain() const;
    // The connection failed or closed: try again in kReconnectMs while the main machine is wanted.
    void ScheduleReconnect();
    void CloseServer();
    void CloseConnection();
    void AdoptConnection(QTcpSocket* socket);
    void AcceptPending();
    void ClientConnected(QTcpSocket* socket);
    void ConnectFailed(QTcpSocket* socket, QAbstractSocket::SocketError error);
    void ConnectionLost(QTcpSocket* socket);
    void ReadLines(QTcpSocket* socket);
    void ShowPanel();

    OscLink& osc_;
    Settings& settings_;
    OperatorPort& op_;
    std::function<void(const QString&)> processMsg_;

    bool sendPlay_ = false;
    bool getPlay_ = false;
    bool syncUdp_ = true;
    QString syncIP_;
    QString syncPort_ = QStringLiteral("6100");
    QString syncPeer_;
    QString linkedAddress_;  // the address of the receiver holding the link (sending side)
    bool readScheduled_ = false;

    SyncStatusPanel status_;
    // Context of every socket connection and parent of the connection socket.
    QObject owner_;
    QTcpServer server_;
    QPointer<QTcpSocket> connection_;
    bool connecting_ = false;  // the receiving side's connection attempt is under way
    QTimer connectTimer_;
    QTimer reconnectTimer_;
    bool reportAttempt_ = false;  // the attempt under way tells the operator its result
    bool retrying_ = false;       // automatic attempts are under way (logged once)
    SyncLineReader reader_;
    bool reading_ = false;
    bool shuttingDown_ = false;
    bool videoReset_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nv
