#pragma once
// A stand-in video player for the link's tests: a TCP client on loopback that greets as a player
// does, records what it receives (raw and cut at record separators) and sends the replies the test
// scripts.
//
// Threads: the test thread; events are pumped by the test.
#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "FreePort.h"
#include "TestEventLoop.h"

namespace nv::test {

class TestPlayer {
  public:
    // Network players 3 and 4 end their words with CR.
    static constexpr const char* kGreeting = "OK\x1e";
    static constexpr const char* kLineGreeting = "\nOK\r";

    // Connects and says `greeting` (nothing when null: a stranger).
    bool Connect(int port, const char* greeting = kGreeting) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            raw += socket_.readAll();
            if (!answerOpen) return;
            // Answers each file it is asked to open, as a player does once the file is loaded.
            const QStringList records = Records();
            for (; answered_ < records.size(); ++answered_)
                if (records[answered_].startsWith("open") || records[answered_].startsWith("xopen"))
                    Reply(answerOpen == 1 ? QByteArray("open\x1e") : QByteArray("\nopen\r"));
        });
        socket_.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!PumpUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 3000)) return false;
        if (greeting) Reply(QByteArray(greeting));
        return true;
    }
    void Reply(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    void Close() { socket_.abort(); }
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Whether the other side closed the connection (within the time).
    bool ClosedByPeer(int ms) {
        return PumpUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    QStringList Records() const {
        QStringList out = QString::fromLatin1(raw).split(QLatin1Char('\x1e'));
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        return out;
    }
    bool WaitForRecords(int count, int ms = 3000) {
        return PumpUntil([&] { return Records().size() >= count; }, ms);
    }
    // 0: silent; 1: answers "open" as the main, secondary or network players 1 and 2 do;
    // 2: as network players 3 and 4 do.
    int answerOpen = 0;
    QByteArray raw;

  private:
    int answered_ = 0;
    QTcpSocket socket_;
};

}  // namespace nv::test
