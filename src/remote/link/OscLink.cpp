/*
 * Receives OSC datagrams on a UDP port, queues them and feeds their command texts to the parsemsg
 * chain, and sends outgoing OSC messages and replies. ReadPending drains the socket. Small
 * datagrams whose texts are all urgent go to urgent_, and the rest go to queue_ with arrival times
 * in queuedAt_, bounded by count, bytes and age. HandleUrgent and HandleQueued run from zero-delay
 * timers, so commands never run inside the readyRead callback. handling_ keeps queued datagrams
 * strictly one after another, while urgent ones may run in between. Every loop that calls out
 * holds a copy of alive_ and stops once a callback has destroyed the object.
 */
#include "remote/link/OscLink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>

#include "remote/commands/CommandProcessor.h"
#include "remote/link/OscInputTexts.h"
#include "remote/link/OscOutgoing.h"
#include "remote/link/ReceiveBuffer.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// Port 0 and anything above 65535 are rejected, so the quint16 casts below never wrap.
bool ValidPort(int port) {
    return port >= 1 && port <= 65535;
}

// Milliseconds from a monotonic clock started on first use, so queue ages do not jump when the
// wall clock is changed.
qint64 SteadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

}  // namespace

OscLink::OscLink(OscLinkSettings settings, OperatorPort& op, std::function<void(const QString&)> parsemsg)
    : settings_(std::move(settings)),
      op_(op),
      parsemsg_(std::move(parsemsg)),
      indicator_(settings_.indicatorHideMs) {
    // Connected once for the object's lifetime; Start and Stop only close and rebind the socket.
    QObject::connect(&receiver_, &QUdpSocket::readyRead, [this] { ReadPending(); });
}

OscLink::~OscLink() {
    *alive_ = false;
}

bool OscLink::Start() {
    // Closing first lets Start be called again to rebind on a new port.
    receiver_.close();
    const int port = settings_.OSCListen;
    // Not shared: a second program on the same port would silently take some of our datagrams.
    if (ValidPort(port) &&
        receiver_.bind(QHostAddress::Any, static_cast<quint16>(port), QAbstractSocket::DontShareAddress)) {
        SizeReceiverBuffer();
        return true;
    }
    // Reached for an out-of-range port as well as for a failed bind.
    Log(QStringLiteral("OSC receiver on port %1 not opened: %2").arg(port).arg(receiver_.errorString()));
    receiver_.close();
    op_.ShowError(QStringLiteral("OSC Network problem"), QStringLiteral("The OSC receive port ") +
                                                             QString::number(port) +
                                                             QStringLiteral(" is already in use."));
    return false;
}

void OscLink::SizeReceiverBuffer() {
    // The grant is kept in receiveBufferBytes_. A full grant is logged only when logging is on,
    // and a short one is always logged.
    const ReceiveBufferSize size = SizeReceiveBuffer(receiver_.socketDescriptor(), kReceiveBufferBytes);
    receiveBufferBytes_ = size.granted;
    if (size.granted >= kReceiveBufferBytes) {
        LogIfEnabled(QStringLiteral("OSC receive buffer: %1 bytes granted for %2 asked%3")
                         .arg(size.granted)
                         .arg(size.asked)
                         .arg(size.forced ? QStringLiteral(" (past the system limit)") : QString()));
        return;
    }
    Log(QStringLiteral("OSC receive buffer: only %1 bytes granted for %2 asked; a burst of OSC messages "
                       "may be lost while the program is busy (raise net.core.rmem_max to %2)")
            .arg(size.granted)
            .arg(size.asked));
}

bool OscLink::ApplySettings(const OscLinkSettings& settings) {
    // Stop discards queued and urgent datagrams, so nothing received under the old settings runs
    // after the rebind.
    Stop();
    settings_ = settings;
    return Start();
}

void OscLink::Stop() {
    receiver_.close();
    // queue_ and queuedAt_ are parallel deques, index for index, and queuedBytes_ is the sum of
    // queue_'s sizes; all three must change together.
    queue_.clear();
    queuedAt_.clear();
    urgent_.clear();
    queuedBytes_ = 0;
    indicator_.Hide();
}

bool OscLink::Listening() const {
    return receiver_.state() == QAbstractSocket::BoundState;
}

quint16 OscLink::ListenPort() const {
    return Listening() ? receiver_.localPort() : 0;
}

// Urgent only when the datagram unpacks to at least one text and every text is urgent to the
// command processor. stopsAll is set if any of those texts normalises to something starting with
// "stopall".
bool OscLink::IsUrgent(const QByteArray& datagram, bool& stopsAll) const {
    stopsAll = false;
    // Only small datagrams can be urgent: a ping or a Stop All fits in a few dozen bytes.
    if (datagram.size() > 512) return false;
    const auto texts = OscInputTexts(datagram, settings_.OSCAddress);
    if (!texts || texts->empty()) return false;
    for (const OscInputText& t : *texts) {
        if (!CommandProcessor::IsUrgent(t.text)) return false;
        if (CommandProcessor::Normalise(t.text).startsWith(QLatin1String("stopall"))) stopsAll = true;
    }
    return true;
}

void OscLink::DropQueued(std::size_t count, const QString& why) {
    // Pops from the front, which holds the oldest, keeping queuedAt_ and queuedBytes_ in step;
    // dropped_ counts each datagram removed.
    for (std::size_t i = 0; i < count && !queue_.empty(); ++i) {
        queuedBytes_ -= queue_.front().data().size();
        queue_.pop_front();
        queuedAt_.pop_front();
        ++dropped_;
    }
    op_.Notice(QStringLiteral("osc"), QStringLiteral("OSC: %1 waiting messages dropped (%2)").arg(count).arg(why));
}

void OscLink::ReadPending() {
    // Read everything now: a datagram left in the socket while the chain runs a nested loop would
    // leave the socket's read notification switched off.
    bool urgent = false;
    while (receiver_.hasPendingDatagrams()) {
        // A datagram longer than kMaxDatagramBytes is read only up to that size.
        QNetworkDatagram datagram = receiver_.receiveDatagram(kMaxDatagramBytes);
        bool stopsAll = false;
        if (IsUrgent(datagram.data(), stopsAll)) {
            // What came before a Stop All is stale by the time it could run.
            if (stopsAll && !queue_.empty()) DropQueued(queue_.size(), QStringLiteral("Stop All came after them"));
            // Urgent datagrams beyond kMaxUrgentDatagrams are counted in dropped_ without a
            // notice.
            if (static_cast<int>(urgent_.size()) < kMaxUrgentDatagrams) {
                urgent_.push_back(std::move(datagram));
                urgent = true;
            } else {
                ++dropped_;
            }
            continue;
        }
        const qint64 size = datagram.data().size();
        // The oldest wait longest and matter least: they go first, so the latest command still runs.
        std::size_t drop = 0;
        qint64 bytes = queuedBytes_ + size;
        // drop grows until the total with the new datagram fits kMaxQueuedBytes and fewer than
        // kMaxQueuedDatagrams would remain. Example with a 250-byte limit: three queued 100-byte
        // datagrams plus a new one start at 400, then fall to 300 and 200, so two are dropped. The
        // new datagram is queued even when it alone exceeds the limit.
        while (drop < queue_.size() &&
               (bytes > kMaxQueuedBytes || static_cast<int>(queue_.size() - drop) >= kMaxQueuedDatagrams)) {
            bytes -= queue_[drop].data().size();
            ++drop;
        }
        if (drop > 0) DropQueued(drop, QStringLiteral("more arrived than could be run"));
        queuedBytes_ += size;
        queue_.push_back(std::move(datagram));
        queuedAt_.push_back(SteadyMs());
    }
    // urgentScheduled_ keeps a single pending HandleUrgent timer however many reads come first.
    // The timer's context is receiver_, so the timer does not fire once the object and its socket
    // are gone.
    if (urgent && !urgentScheduled_) {
        urgentScheduled_ = true;
        QTimer::singleShot(0, &receiver_, [this] { HandleUrgent(); });
    }
    // Queued handling is deferred as well. ScheduleHandling does nothing while a chain runs, and
    // HandleQueued reschedules itself when it finishes.
    ScheduleHandling();
}

void OscLink::HandleUrgent() {
    // Cleared before the loop, so a datagram arriving during a nested event loop in the chain
    // schedules another call, which may run inside that nested loop.
    urgentScheduled_ = false;
    const std::shared_ptr<bool> alive = alive_;
    while (!urgent_.empty()) {
        const QNetworkDatagram datagram = std::move(urgent_.front());
        urgent_.pop_front();
        // Runs even while another datagram's commands wait: these answer at once.
        HandleDatagram(datagram);
        if (!*alive) return;
    }
}

void OscLink::ScheduleHandling() {
    if (queue_.empty() || handling_ || handlingScheduled_) return;
    handlingScheduled_ = true;
    QTimer::singleShot(0, &receiver_, [this] { HandleQueued(); });
}

void OscLink::HandleQueued() {
    handlingScheduled_ = false;
    // A datagram arriving while the command chain waits is taken by the loop below once the chain
    // returns; handling it inside would run two datagrams' commands interleaved.
    if (handling_) return;
    handling_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // At most kDatagramBatch datagrams run per call. The rest wait for a fresh zero-delay timer
    // from ScheduleHandling, so other events get a turn in between.
    for (int handled = 0; !queue_.empty(); ++handled) {
        if (handled == kDatagramBatch) break;
        std::size_t stale = 0;
        const qint64 now = SteadyMs();
        // queuedAt_ is in arrival order, so counting from the front finds every datagram past
        // kMaxWaitMs. With a 10000 ms limit, arrivals at 0 and 9000, and now at 12000, only the
        // first is dropped.
        while (stale < queuedAt_.size() && now - queuedAt_[stale] > kMaxWaitMs)
            ++stale;
        if (stale > 0) {
            DropQueued(stale, QStringLiteral("they waited longer than %1 s").arg(kMaxWaitMs / 1000));
            if (queue_.empty()) break;
        }
        const QNetworkDatagram datagram = std::move(queue_.front());
        queue_.pop_front();
        queuedAt_.pop_front();
        queuedBytes_ -= datagram.data().size();
        HandleDatagram(datagram);
        if (!*alive) return;
    }
    // Cleared only after the batch, so any scheduling attempt from a nested ReadPending is ignored
    // until now; the call below picks up what arrived meanwhile.
    handling_ = false;
    ScheduleHandling();
}

void OscLink::HandleDatagram(const QNetworkDatagram& datagram) {
    if (!datagram.isValid()) return;
    // The indicator and reply peer are updated before unpacking, so even a datagram that cannot be
    // unpacked lights the indicator and becomes the reply target.
    indicator_.Pulse();
    replyPeer_ = datagram.senderAddress();
    replyPeerPort_ = static_cast<quint16>(datagram.senderPort());
    hasReplyPeer_ = true;

    // Parsed again here, not reused from IsUrgent: only the bytes and the current base address
    // decide the texts.
    const auto texts = OscInputTexts(datagram.data(), settings_.OSCAddress);
    if (!texts) return;
    const std::shared_ptr<bool> alive = alive_;
    for (const OscInputText& t : *texts) {
        if (!t.logLine.isEmpty()) LogIfEnabled(t.logLine);
        // A copy runs: the chain may destroy this object, and with it parsemsg_.
        if (const auto chain = parsemsg_) chain(t.text);
        if (!*alive) return;
    }
}

void OscLink::SetOutgoing(const QString& address, const QString& text) {
    outAddress_ = address;
    outText_ = text;
}

bool OscLink::SendOSCMessage(const QString& host, int port) {
    // Copied first: a nested event loop during the send may set the next message.
    const QString address = outAddress_;
    const QString text = outText_;
    LogIfEnabled(QStringLiteral("OSC ") + address + QLatin1Char(' ') + text);
    return SendWithMessage(host, port, OscOutgoingDatagram(address, text));
}

// The connection error is shown only if the object outlived the send's nested event loop. A failed
// write after a good connection is only logged.
bool OscLink::SendWithMessage(QString host, int port, const QByteArray& datagram) {
    const std::shared_ptr<bool> alive = alive_;
    bool connectFailed = false;
    const bool sent = SendDatagram(host, port, datagram, connectFailed);
    if (connectFailed && *alive)
        op_.ShowError(QStringLiteral("No OSC connection"),
                      QStringLiteral("Please check the Defaults for OSC address and Port."));
    return sent;
}

bool OscLink::SendDatagram(const QString& host, int port, const QByteArray& datagram, bool& connectFailed) {
    // A fresh connected socket for each send, destroyed on return, so write() needs no address.
    QUdpSocket sender;
    connectFailed = !ConnectUdp(sender, host, port);
    if (connectFailed) {
        Log(QStringLiteral("OSC sender not connected to %1:%2: %3")
                .arg(host)
                .arg(port)
                .arg(sender.errorString()));
        return false;
    }
    const qint64 written = sender.write(datagram);
    if (written != datagram.size()) {
        Log(QStringLiteral("OSC send to %1:%2 failed: %3").arg(host).arg(port).arg(sender.errorString()));
        return false;
    }
    return true;
}

bool OscLink::ConnectUdp(QUdpSocket& socket, const QString& host, int port) {
    // False at once for a bad port or a blank host, without touching the socket.
    if (!ValidPort(port) || host.trimmed().isEmpty()) return false;
    socket.connectToHost(host.trimmed(), static_cast<quint16>(port));
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState) {
        // A host name: its lookup finishes in the event loop.
        QEventLoop wait;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
        QObject::connect(&socket, &QUdpSocket::connected, &wait, &QEventLoop::quit);
        QObject::connect(&socket, &QUdpSocket::errorOccurred, &wait, &QEventLoop::quit);
        timeout.start(kLookupTimeoutMs);
        // Runs a nested event loop, so timers, datagrams and callbacks of this object may run
        // during it; callers check alive_ afterwards.
        wait.exec();
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Only checks whether the configured host and send port can be connected; the socket is thrown
// away and nothing is sent.
bool OscLink::ConnectSender() {
    QUdpSocket sender;
    const bool connected = ConnectUdp(sender, settings_.OSCHost, settings_.OSCSend);
    if (!connected)
        Log(QStringLiteral("OSC sender not connected to %1:%2")
                .arg(settings_.OSCHost)
                .arg(settings_.OSCSend));
    return connected;
}

bool OscLink::OscCommandCue(const QString& commandText) {
    // "/x32/mute 1" splits at the first blank into the address "/x32/mute" and the text "1"; any
    // further blanks stay in the text.
    const qsizetype blank = commandText.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        if (commandText.isEmpty()) {
            LogIfEnabled(QStringLiteral("OSC cue without a command: nothing sent"));
            return false;
        }
        // An address without an argument, such as "/go": sending it with an empty address would
        // reach no receiver.
        LogIfEnabled(QStringLiteral("OSC ") + commandText);
        return SendWithMessage(settings_.OSCHost, settings_.OSCSend, OscBareDatagram(commandText));
    }
    SetOutgoing(commandText.left(blank), commandText.mid(blank + 1));
    return SendOSCMessage(settings_.OSCHost, settings_.OSCSend);
}

// Replies go to the sender of the most recently handled datagram. While listening they go out
// through the bound receiver, so they leave from the listen port.
bool OscLink::SendToReplyPeer(const QByteArray& text) {
    if (!hasReplyPeer_) return false;
    qint64 written = -1;
    if (Listening()) {
        written = receiver_.writeDatagram(text, replyPeer_, replyPeerPort_);
    } else {
        QUdpSocket sender;
        written = sender.writeDatagram(text, replyPeer_, replyPeerPort_);
    }
    if (written != text.size()) {
        Log(QStringLiteral("Reply to %1:%2 not sent").arg(replyPeer_.toString()).arg(replyPeerPort_));
        return false;
    }
    return true;
}

// Goes to the configured X32 host and port, not to the sender of the last datagram.
void OscLink::SendOscReply(const QString& address, const QString& argument) {
    SetOutgoing(address, argument);
    SendOSCMessage(settings_.X32Host, settings_.X32Port);
}

}  // namespace nv
