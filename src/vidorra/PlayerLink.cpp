/*
 * Keeps a TCP client connection to one host and port, and turns what arrives into text records.
 * start begins a connect attempt and arms connectWait_. A failed attempt, a silent host, or a
 * closed link all go through retryLater, whose single-shot timer calls start again. Incoming bytes
 * pass through a RecordSplitter: whole records are emitted at once, and a trailing rest with no
 * separator is emitted once restWait_ runs out with no further bytes. Replies are converted to
 * Windows-1252 and the role's reply ending is added.
 */
#include "vidorra/PlayerLink.h"

#include "support/Win1252.h"
#include "vidorra/VidorraLog.h"

namespace vidorra {

PlayerLink::PlayerLink(std::unique_ptr<QTcpSocket> socket, QString host, quint16 port, QByteArray replyEnd,
                       QObject* parent)
    : QObject(parent),
      socket_(std::move(socket)),
      host_(std::move(host)),
      port_(port),
      replyEnd_(std::move(replyEnd)) {
    // The unique_ptr alone owns the socket; a Qt parent would also delete it when the parent goes.
    socket_->setParent(nullptr);
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    restWait_.setSingleShot(true);
    restWait_.setInterval(kRestWaitMs);
    connectWait_.setSingleShot(true);
    connectWait_.setInterval(kConnectWaitMs);
    // start does nothing unless the socket is unconnected, so a late retry cannot disturb a
    // connection that is already up.
    connect(&retry_, &QTimer::timeout, this, &PlayerLink::start);
    // The connect attempt is still not through after kConnectWaitMs. It is aborted and tried
    // again, and the loss is logged only once per outage.
    connect(&connectWait_, &QTimer::timeout, this, [this] {
        if (socket_->state() == QAbstractSocket::ConnectedState) return;
        if (!lostLogged_) {
            VLog(QStringLiteral("no answer from %1:%2; trying every %3 ms")
                     .arg(host_)
                     .arg(port_)
                     .arg(kRetryMs));
            lostLogged_ = true;
        }
        socket_->abort();
        retryLater();
    });
    // The rest is a command sent without a separator, such as a lone "stop", handed on after
    // kRestWaitMs of silence.
    connect(&restWait_, &QTimer::timeout, this, [this] {
        const QByteArray rest = splitter_.takeRest();
        if (!rest.isEmpty()) emitRecord(rest);
    });
    connect(socket_.get(), &QTcpSocket::readyRead, this, &PlayerLink::onReadyRead);
    connect(socket_.get(), &QTcpSocket::connected, this, [this] {
        VLog(QStringLiteral("connected to %1:%2").arg(host_).arg(port_));
        // Cleared so that the next outage is logged again.
        lostLogged_ = false;
        connectWait_.stop();
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        emit connectedChanged(true);
    });
    connect(socket_.get(), &QTcpSocket::disconnected, this, &PlayerLink::onDisconnected);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &PlayerLink::onError);
}

PlayerLink::~PlayerLink() {
    // The socket outlives the timers below it; its last signals must not reach a half-destroyed link.
    socket_->disconnect(this);
    socket_->abort();
}

// Example: "done" with the ending 0x1E becomes the bytes of "done" followed by 0x1E.
QByteArray PlayerLink::Frame(const QString& reply, const QByteArray& replyEnd) {
    return nv::ToAnsi(reply) + replyEnd;
}

bool PlayerLink::connected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

// A fresh splitter makes sure bytes left over from the previous connection are never joined to
// those of the new one.
void PlayerLink::start() {
    if (socket_->state() != QAbstractSocket::UnconnectedState) return;
    splitter_ = RecordSplitter{};
    connectWait_.start();
    socket_->connectToHost(host_, port_);
}

void PlayerLink::send(const QString& reply) {
    if (!connected()) return;
    // Positions and pings come several times a second; the log keeps the replies that say something.
    bool isPosition = false;
    // Any reply that reads as a whole number, such as "125", counts as a position and is not
    // logged.
    reply.toInt(&isPosition);
    if (!isPosition && reply != QStringLiteral("ping")) VLog(QStringLiteral("reply %1").arg(reply));
    // Replies given while disconnected were already dropped above and are not queued.
    socket_->write(Frame(reply, replyEnd_));
}

void PlayerLink::onReadyRead() {
    const QList<QByteArray> records = splitter_.feed(socket_->readAll());
    if (const qsizetype dropped = splitter_.takeDropped())
        VLog(QStringLiteral("dropped %1 bytes without a record separator").arg(dropped));
    for (const QByteArray& r : records)
        emitRecord(r);
    // The wait starts again with each chunk that ends mid-record, so the rest goes out 50 ms after
    // the last byte. A chunk that ends on a separator cancels the wait.
    if (splitter_.hasRest())
        restWait_.start();
    else
        restWait_.stop();
}

void PlayerLink::emitRecord(const QByteArray& bytes) {
    emit record(nv::FromAnsi(bytes));
}

// The unfinished rest of a closed link is not emitted, and start later clears the splitter.
void PlayerLink::onDisconnected() {
    restWait_.stop();
    VLog(QStringLiteral("link to %1:%2 closed; connecting again").arg(host_).arg(port_));
    emit connectedChanged(false);
    retryLater();
}

void PlayerLink::onError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() follows
    if (!lostLogged_) {
        VLog(QStringLiteral("cannot reach %1:%2 (%3); trying every %4 ms")
                 .arg(host_)
                 .arg(port_)
                 .arg(socket_->errorString())
                 .arg(kRetryMs));
        lostLogged_ = true;
    }
    // An error while still connected does not tear the link down here.
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        connectWait_.stop();
        socket_->abort();
        retryLater();
    }
}

// A retry that is already running is not restarted, so several failures in a row lead to a single
// attempt after kRetryMs.
void PlayerLink::retryLater() {
    if (!retry_.isActive()) retry_.start();
}

}  // namespace vidorra
