/*
 * Checks ParsePlayerOptions against a table of argument lists, install directories and optional
 * configured network ports, then checks that malformed argument lists give no options and a
 * non-empty error text. Each table row gives the three inputs and the values expected from the
 * parsed result: role, network player number, host, port, reply ending and caption. The port and
 * caption come from the role, and the rows show how: a main player takes the configured port or
 * 5065, and a secondary player takes the next port up.
 */
#include <gtest/gtest.h>

#include "vidorra/PlayerOptions.h"

using vidorra::ParsePlayerOptions;
using vidorra::PlayerOptions;
using Role = PlayerOptions::Role;

namespace {

// The first three fields are the inputs passed to ParsePlayerOptions. The remaining fields are
// what the parsed options must hold.
struct Case {
    QStringList args;
    QString dir;
    std::optional<int> netPort;
    Role role;
    int netPlayer;
    QString host;
    int port;
    QByteArray replyEnd;
    QString caption;
};

TEST(PlayerOptions, RoleDecidesPortCaptionAndReplyEnding) {
    // A single record-separator byte, the reply ending that most rows expect.
    const QByteArray rs(1, '\x1e');
    const Case cases[] = {
        {{}, "/opt/nv", std::nullopt, Role::Main, 0, "127.0.0.1", 5065, rs, "Norvane Video"},
        {{}, "/opt/nv", 5070, Role::Main, 0, "127.0.0.1", 5070, rs, "Norvane Video"},
        {{"--secondary"},
         "/opt/nv",
         std::nullopt,
         Role::Secondary,
         0,
         "127.0.0.1",
         5066,
         rs,
         "Secondary Video"},
        {{}, "/opt/nv/slave", 5075, Role::Secondary, 0, "127.0.0.1", 5076, rs, "Secondary Video"},
        {{"--net", "2", "--host", "10.0.0.5"},
         "/opt/nv",
         5070,
         Role::Network,
         2,
         "10.0.0.5",
         5901,
         rs,
         "Network Video 2"},
        {{"--net", "4", "--host", "show"},
         "/opt/nv",
         std::nullopt,
         Role::Network,
         4,
         "show",
         5903,
         "\r",
         "Network Video 4"},
        {{"--port", "7000", "--window"},
         "/opt/nv",
         5070,
         Role::Main,
         0,
         "127.0.0.1",
         7000,
         rs,
         "Norvane Video"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row's arguments and directory, so the failing row can be
        // found.
        SCOPED_TRACE(c.args.join(' ').toStdString() + " in " + c.dir.toStdString());
        QString error;
        const auto o = ParsePlayerOptions(c.args, c.dir, c.netPort, &error);
        // Stops at the first row that does not parse and prints the parser's error.
        ASSERT_TRUE(o.has_value()) << error.toStdString();
        EXPECT_EQ(o->role, c.role);
        EXPECT_EQ(o->netPlayer, c.netPlayer);
        EXPECT_EQ(o->host, c.host);
        EXPECT_EQ(o->port, c.port);
        EXPECT_EQ(o->replyEnd(), c.replyEnd);
        EXPECT_EQ(o->caption(), c.caption);
    }
}

TEST(PlayerOptions, RefusesBadArguments) {
    // Covers a network number out of the accepted range, options missing their value, a zero port,
    // a non-numeric port, a negative screen and an unknown option.
    const QStringList bad[] = {{"--net", "5"},     {"--net"},  {"--port", "0"}, {"--port", "x"},
                               {"--screen", "-1"}, {"--host"}, {"--fast"}};
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString error;
        EXPECT_FALSE(ParsePlayerOptions(args, "/opt/nv", std::nullopt, &error).has_value());
        // A refusal must always come with a message.
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
