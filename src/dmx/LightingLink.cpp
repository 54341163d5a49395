/*
 * Runs a TCP server for one lighting-program client: NewConnection decides who holds the link,
 * Adopt wires the socket's signals, ReadClient cuts incoming bytes into messages for Message, and
 * Message feeds SetDone and the play hook. A waiting "play" cue sets waitRow_ and starts the
 * wait-limit timer; SetDone, the timer, Disconnected and CancelWait end it through EndWait, the
 * only place waitOver is called. The done_ flag, the pending_ buffer and the quiet_ timer are
 * shared by the reading and sending paths.
 */
#include "dmx/LightingLink.h"

#include <QDateTime>

#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

const QString kKind = QStringLiteral("lighting");

QHostAddress Plain(QHostAddress a) {
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) a = QHostAddress(v4);
    a.setScopeId(QString());
    return a;
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

LightingLink::LightingLink(OperatorPort& op, QHostAddress address, quint16 port, Hooks hooks, int waitLimitMs)
    : op_(op),
      address_(std::move(address)),
      port_(port),
      hooks_(std::move(hooks)),
      waitLimitMs_(waitLimitMs) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { NewConnection(); });
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    // Text that arrived without a line end is taken as one whole message once kQuietMs passed with
    // nothing new.
    QObject::connect(&quiet_, &QTimer::timeout, [this] {
        if (pending_.isEmpty()) return;
        const QByteArray text = pending_;
        pending_.clear();
        Message(QString::fromUtf8(text));
    });
    waitLimit_.setSingleShot(true);
    QObject::connect(&waitLimit_, &QTimer::timeout, [this] {
        // done_ goes true before EndWait, so the timed-out cue reads as finished.
        done_ = true;
        EndWait(true, QStringLiteral("no \"done\" from NV Lighting in time"));
    });
}

LightingLink::~LightingLink() {
    closing_ = true;
    if (client_) {
        // Signals are cut before abort so Disconnected and the error handler do not run while the
        // link is being destroyed.
        QObject::disconnect(client_, nullptr, nullptr, nullptr);
        client_->abort();
        delete client_.data();
    }
}

bool LightingLink::Start() {
    if (!server_.listen(address_, port_)) {
        Log(QStringLiteral("NV Lighting: the port ") + QString::number(port_) +
            QStringLiteral(" could not be opened: ") + server_.errorString());
        return false;
    }
    Log(QStringLiteral("Waiting for NV Lighting..."));
    return true;
}

void LightingLink::Shutdown() {
    closing_ = true;
    waitLimit_.stop();
    // Cleared directly rather than through EndWait, so waitOver is not called while the program
    // closes.
    waitRow_ = -1;
    if (client_) client_->abort();
    server_.close();
}

void LightingLink::SetPreferredPeer(const QString& address, int firstMessageMs) {
    preferred_ = address.trimmed();
    firstMessageMs_ = firstMessageMs;
}

bool LightingLink::IsPreferred(const QTcpSocket* s) const {
    // With no preferred address nobody is preferred; both sides go through Plain so mapped and
    // scoped forms match.
    return !preferred_.isEmpty() && Plain(s->peerAddress()) == Plain(QHostAddress(preferred_));
}

void LightingLink::NewConnection() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
        const QString from = Plain(s->peerAddress()).toString();
        if (closing_) {
            s->abort();
            s->deleteLater();
            continue;
        }
        if (client_) {
            // One lighting program at a time. The one at the preferred address takes the link
            // from anyone else, and anyone takes it from a connection that never spoke.
            const bool idleStranger = !spoken_ && NowMs() - connectedAtMs_ > firstMessageMs_;
            // A preferred newcomer takes the link from any other client, any newcomer takes it
            // from an idle non-preferred one, and a preferred client is never replaced; with the
            // 3000 ms default, a client connected 3500 ms ago that sent no "done", "error" or
            // "play" is idle.
            const bool takes = (IsPreferred(s) && !IsPreferred(client_)) || (!IsPreferred(client_) && idleStranger);
            if (!takes) {
                Log(QStringLiteral("NV Lighting: a second connection from ") + from + QStringLiteral(" was refused"));
                op_.Notice(kKind, QStringLiteral("NV Lighting: a connection from %1 was turned away").arg(from));
                s->abort();
                s->deleteLater();
                continue;
            }
            QTcpSocket* old = client_;
            const QString oldFrom = Plain(old->peerAddress()).toString();
            op_.Notice(kKind, QStringLiteral("NV Lighting: %1 took the link from %2").arg(from, oldFrom));
            Log(QStringLiteral("NV Lighting: the connection from ") + oldFrom + QStringLiteral(" gave way to ") + from);
            // The old socket's signals are cut first so its disconnection cannot run Disconnected
            // and clear the link the newcomer is about to hold.
            QObject::disconnect(old, nullptr, nullptr, nullptr);
            client_ = nullptr;
            old->abort();
            old->deleteLater();
        }
        Adopt(s);
    }
}

void LightingLink::Adopt(QTcpSocket* s) {
    {
        client_ = s;
        // Timing, speech and buffer start fresh for each adopted socket, so the idle-stranger test
        // measures this connection only.
        connectedAtMs_ = NowMs();
        spoken_ = false;
        pending_.clear();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(s, &QTcpSocket::readyRead, [this] { ReadClient(); });
        QObject::connect(s, &QTcpSocket::disconnected, [this] { Disconnected(); });
        QObject::connect(s, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                Log(QStringLiteral("NV Lighting: ") + (client_ ? client_->errorString() : QString()));
            // Any socket error, a remote close included, ends a pending wait and moves the
            // selection on.
            SetDone(QStringLiteral("the connection to NV Lighting failed"));
        });
        const QString from = Plain(s->peerAddress()).toString();
        Log(QStringLiteral("NV Lighting connected from ") + from);
        if (hooks_.connectedChanged) hooks_.connectedChanged(true);
        QString text = QStringLiteral("NV Lighting is Connected.") + QStringLiteral(" (%1)").arg(from);
        // Such a client stays connected and its messages are logged, but Message ignores them and
        // Send refuses it.
        if (!preferred_.isEmpty() && !IsPreferred(s))
            text += QStringLiteral(": not the lighting program's address %1, so no cue is sent to it").arg(preferred_);
        op_.Notice(kKind, text, NoticeLevel::Info);
    }
}

void LightingLink::Disconnected() {
    QTcpSocket* s = client_;
    if (!s) return;
    // What arrived just before the end still counts.
    ReadClient();
    // Leftover text without a line end is handled as a message now instead of waiting for the
    // quiet timer.
    quiet_.stop();
    if (!pending_.isEmpty()) {
        const QByteArray text = pending_;
        pending_.clear();
        Message(QString::fromUtf8(text));
    }
    client_ = nullptr;
    s->deleteLater();
    if (hooks_.connectedChanged) hooks_.connectedChanged(false);
    // A pending wait ends here with the selection moving on.
    SetDone(QStringLiteral("NV Lighting went away"));
    if (closing_) return;
    Log(QStringLiteral("NV Lighting is Disconnected! Waiting for it to connect again"));
    op_.Notice(kKind, QStringLiteral("NV Lighting is Disconnected!"), NoticeLevel::Error);
}

void LightingLink::ReadClient() {
    if (!client_) return;
    pending_.append(client_->readAll());
    // A few messages per turn of the event loop: a peer pouring lines in never keeps the program
    // from the rest of its work.
    for (int handled = 0;; ++handled) {
        int end = -1;
        // The first "\n", "\r" or "\0" ends a message, so "done\r\n" gives "done" and then an
        // empty line that is skipped.
        for (int i = 0; i < pending_.size(); ++i)
            if (pending_[i] == '\n' || pending_[i] == '\r' || pending_[i] == '\0') {
                end = i;
                break;
            }
        if (end < 0) break;
        // After kMessagesPerTurn messages the rest waits for a zero-delay call; readScheduled_
        // keeps several such calls from queuing, and quiet_ as context drops the call if the link
        // is destroyed first.
        if (handled == kMessagesPerTurn) {
            if (!readScheduled_) {
                readScheduled_ = true;
                QTimer::singleShot(0, &quiet_, [this] {
                    readScheduled_ = false;
                    ReadClient();
                });
            }
            return;
        }
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (!line.trimmed().isEmpty()) Message(QString::fromUtf8(line));
        // Handling a message may leave no client; the loop stops then.
        if (!client_) return;
    }
    // Only text after the last line end is left here, so more than 4096 bytes of it is one message
    // too long to keep.
    if (pending_.size() > kLongestMessage) {
        Log(QStringLiteral("NV Lighting: ") + QString::number(pending_.size()) +
            QStringLiteral(" characters without a line end were dropped"));
        pending_.clear();
    }
    // The quiet timer restarts with every read, so a line coming in pieces is read whole as long
    // as the gaps stay under kQuietMs.
    if (pending_.isEmpty())
        quiet_.stop();
    else
        quiet_.start();
}

void LightingLink::Message(const QString& received) {
    const QString text = received.toLower();
    Log(QStringLiteral("From NV Lighting: ") + text);
    const bool known = text.startsWith(QLatin1String("error")) || text.startsWith(QLatin1String("done")) ||
                       text.startsWith(QLatin1String("play"));
    // A known reply counts as speech even from a non-preferred client, which then no longer counts
    // as idle.
    if (known) spoken_ = true;
    // Until the connection is the lighting program's (its address, when one is set), what it says
    // runs nothing.
    if (!preferred_.isEmpty() && client_ && !IsPreferred(client_)) return;
    // mid(5) drops the word "error", so "error lamp 3" reports " lamp 3".
    if (text.startsWith(QLatin1String("error"))) {
        // A kind of their own: the lighting program's reports are not folded into its comings and goings.
        op_.Notice(QStringLiteral("lighting cues"), QStringLiteral("Check Lighting Cues: NV Lighting reports: ") + text.mid(5),
                   NoticeLevel::Error);
    } else if (text.startsWith(QLatin1String("done"))) {
        SetDone(QStringLiteral("\"done\" from NV Lighting"));
    } else if (text.startsWith(QLatin1String("play"))) {
        // "Play  cue 7 " arrives lower-cased as "play  cue 7 " and goes to the hook as "play cue
        // 7".
        const QString what = text.mid(4).trimmed();
        if (hooks_.play) hooks_.play(QStringLiteral("play ") + what);
    }
}

void LightingLink::SetDone(const QString& why) {
    done_ = true;
    if (Waiting()) EndWait(true, why);
}

void LightingLink::EndWait(bool moveOn, const QString& why) {
    if (!Waiting()) return;
    const int row = waitRow_;
    waitRow_ = -1;
    waitLimit_.stop();
    Log(QStringLiteral("Lighting cue ") + QString::number(row + 1) + QStringLiteral(" stops waiting: ") +
        why);
    // waitOver is called only when moving on; Stop All and a newer waiting cue end the wait
    // without it.
    if (moveOn && hooks_.waitOver) hooks_.waitOver(row);
}

void LightingLink::CancelWait() {
    EndWait(false, QStringLiteral("Stop All"));
}

void LightingLink::Send(const QString& text) {
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState) {
        // An unsent cue counts as done, so LightingCue does not start a wait for it.
        done_ = true;
        Log(QStringLiteral("Lighting cue not sent: NV Lighting is not connected"));
        return;
    }
    if (!preferred_.isEmpty() && !IsPreferred(client_)) {
        // A stranger holding the port never hears the show's cue texts.
        done_ = true;
        op_.Notice(kKind, QStringLiteral("Lighting cue not sent: the connection on the lighting port is not from %1")
                              .arg(preferred_));
        return;
    }
    client_->write(text.toUtf8());
    client_->flush();
}

bool LightingLink::LightingCue(int row, const QString& text, int advanceMode) {
    if (Waiting() && waitRow_ == row) {
        Log(QStringLiteral("Lighting cue ") + QString::number(row + 1) +
            QStringLiteral(" is still waiting for \"done\" from NV Lighting: not sent again"));
        return false;
    }
    // A new lighting cue that waits takes over; the older one's advance is dropped.
    const bool willWait = advanceMode == 1 && text.startsWith(QLatin1String("play"));
    // Only a cue that will itself wait drops the older wait; a cue that does not wait leaves it
    // running.
    if (willWait) EndWait(false, QStringLiteral("another lighting cue was fired"));
    // done_ starts false only for "play" texts; Send sets it true again when the cue cannot be
    // sent, and the check below then returns true at once.
    done_ = !text.startsWith(QLatin1String("play"));
    Send(text);
    if (!willWait || done_) return true;
    waitRow_ = row;
    waitLimit_.start(waitLimitMs_);
    LogIfEnabled(QStringLiteral("Lighting cue ") + QString::number(row + 1) +
                 QStringLiteral(" waits for \"done\""));
    return false;
}

}  // namespace nv
