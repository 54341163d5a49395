#pragma once
// The player's end of the video link: a TCP client to norvane (or to a remote show computer) that
// connects, keeps reconnecting while the other side is away, cuts what arrives into records and
// sends replies with the ending the other side splits at.
//
// Text on the wire is Windows-1252. A record normally ends with 0x1E; what stands after the last
// separator is taken as a record of its own once nothing more has come for kRestWaitMs (a few
// commands are sent without a separator).
//
// Replies are dropped while not connected: a position or "done" is stale by the next connection.
//
// Threads: main thread; the socket lives there.
#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "vidorra/RecordSplitter.h"

namespace vidorra {

class PlayerLink : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRetryMs = 1000;
    static constexpr int kRestWaitMs = 50;
    // A show computer that does not answer at all (switched off, cable out) is tried again after
    // this rather than after the system's own connect time-out of minutes.
    static constexpr int kConnectWaitMs = 5000;

    PlayerLink(std::unique_ptr<QTcpSocket> socket, QString host, quint16 port, QByteArray replyEnd,
               QObject* parent = nullptr);
    ~PlayerLink() override;

    void start();
    void send(const QString& reply);
    bool connected() const;

    // The bytes a reply goes out as.
    static QByteArray Frame(const QString& reply, const QByteArray& replyEnd);

  signals:
    void record(const QString& text);
    void connectedChanged(bool connected);

  private:
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void retryLater();
    void emitRecord(const QByteArray& bytes);

    std::unique_ptr<QTcpSocket> socket_;
    QString host_;
    quint16 port_;
    QByteArray replyEnd_;
    RecordSplitter splitter_;
    QTimer retry_;
    QTimer restWait_;
    QTimer connectWait_;
    bool lostLogged_ = false;
};

}  // namespace vidorra
