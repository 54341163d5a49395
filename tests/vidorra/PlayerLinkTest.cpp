// The link against a server on loopback standing for norvane: records in both directions, a
// command sent without separator, and coming back after the server drops it.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "TestEventLoop.h"
#include "vidorra/PlayerLink.h"

namespace {

using nv::test::PumpUntil;
using vidorra::PlayerLink;

TEST(PlayerLink, CarriesRecordsBothWaysAndReconnects) {
    nv::test::TestApplication app;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    PlayerLink link(std::make_unique<QTcpSocket>(), QStringLiteral("127.0.0.1"), server.serverPort(), "\r");
    QStringList records;
    QObject::connect(&link, &PlayerLink::record, [&](const QString& r) { records << r; });
    link.start();

    ASSERT_TRUE(PumpUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* norvane = server.nextPendingConnection();
    ASSERT_TRUE(PumpUntil([&] { return link.connected(); }));

    norvane->write(
        "bright100\x1e"
        "volume8");
    norvane->flush();
    ASSERT_TRUE(PumpUntil([&] { return records.size() == 1; }));
    norvane->write(
        "0\x1e"
        "stop");  // "stop" as norvane's Stop sends it: no separator
    norvane->flush();
    ASSERT_TRUE(PumpUntil([&] { return records.size() == 3; }));
    EXPECT_EQ(records, (QStringList{"bright100", "volume80", "stop"}));

    link.send(QStringLiteral("done"));
    QByteArray received;
    ASSERT_TRUE(PumpUntil([&] {
        received += norvane->readAll();
        return received.size() >= 5;
    }));
    EXPECT_EQ(received, QByteArray("done\r"));

    norvane->abort();
    ASSERT_TRUE(PumpUntil([&] { return server.hasPendingConnections(); }, 3 * PlayerLink::kRetryMs + 2000));
    ASSERT_TRUE(PumpUntil([&] { return link.connected(); }));
    delete norvane;
}

}  // namespace
