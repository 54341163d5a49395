// The web remote's message texts and its access rules, without sockets.
#include <gtest/gtest.h>

#include "remote/web/WebRemoteAccess.h"
#include "remote/web/WebRemoteTexts.h"

namespace nv::web {
namespace {

// Each case pairs a name with the text expected back. In these cases the characters in
// "!$'()*-.@_" and plain letters pass through unchanged, and a space becomes '+'. Every other byte
// of the name's UTF-8 form becomes '%' plus two upper-case hex digits, so '&' gives "%26", a tab
// gives "%09" and a multi-byte character gets one escape per byte. An empty name gives empty text.
TEST(WebRemoteTexts, NamesAreUrlEncodedByTheirUtf8Bytes) {
    struct Case {
        const char* name;
        const char* encoded;
    } const cases[] = {
        {"Intro", "Intro"},
        {"Thunder & rain", "Thunder+%26+rain"},
        {"a|b", "a%7Cb"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"50% \"x\"/#?+", "50%25+%22x%22%2F%23%3F%2B"},
        {"Caf\xc3\xa9 \xe2\x82\xac", "Caf%C3%A9+%E2%82%AC"},
        {"tab\tnl\n", "tab%09nl%0A"},
        {"", ""},
    };
    // The raw name is streamed after a failed check so the output shows which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(EncodeCueName(QString::fromUtf8(c.name)), QLatin1String(c.encoded)) << c.name;
}

TEST(WebRemoteTexts, CueListCountsRowsAndNeverCarriesASeparatorInAName) {
    // The message is the row count followed by each encoded name, all joined by '|'. Because '|'
    // inside a name becomes "%7C", a receiver can split on the bar.
    EXPECT_EQ(CueListMessage({"Intro", "Thunder & rain", "Bows"}),
              QStringLiteral("3|Intro|Thunder+%26+rain|Bows"));
    EXPECT_EQ(CueListMessage({}), QStringLiteral("0"));
    // An empty name still takes its place as an empty field, so "2||x%7Cy" keeps two fields after
    // the count.
    EXPECT_EQ(CueListMessage({"", "x|y"}), QStringLiteral("2||x%7Cy"));
    // The row number follows "next" directly, with no separator.
    EXPECT_EQ(NextMessage(0), QStringLiteral("next0"));
    EXPECT_EQ(NextMessage(12), QStringLiteral("next12"));
}

TEST(WebRemoteAccess, KeyAndOriginDecide) {
    AccessRules rules;
    rules.key = QStringLiteral("0123456789abcdef0123456789abcdef");
    rules.pagePort = 8880;
    rules.localHosts = {QStringLiteral("192.168.1.5"), QStringLiteral("stagepc")};
    const QString good = QStringLiteral("ws://192.168.1.5:62002/?key=") + rules.key;
    struct Case {
        QString url;
        QString origin;
        AccessVerdict verdict;
    } const cases[] = {
        {good, "http://192.168.1.5:8880", AccessVerdict::Allowed},
        {good, "http://127.0.0.1:8880", AccessVerdict::Allowed},
        {good, "http://StagePC:8880", AccessVerdict::Allowed},
        {good, "", AccessVerdict::Allowed},
        {good, "http://evil.example:8880", AccessVerdict::ForeignOrigin},
        {good, "http://192.168.1.5:9999", AccessVerdict::ForeignOrigin},
        {good, "https://192.168.1.5:8880", AccessVerdict::ForeignOrigin},
        {good, "null", AccessVerdict::ForeignOrigin},
        {good, "http://192.168.1.5", AccessVerdict::ForeignOrigin},
        {"ws://192.168.1.5:62002/", "http://192.168.1.5:8880", AccessVerdict::MissingKey},
        {"ws://192.168.1.5:62002/?key=", "", AccessVerdict::MissingKey},
        {"ws://192.168.1.5:62002/?key=0123456789abcdef0123456789abcdee", "", AccessVerdict::WrongKey},
        {"ws://192.168.1.5:62002/?key=0123", "", AccessVerdict::WrongKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckAccess(rules, QUrl(c.url), c.origin), c.verdict)
            << c.url.toStdString() << " " << c.origin.toStdString();
    // With checking off, neither the key nor the origin is looked at.
    rules.check = false;
    EXPECT_EQ(CheckAccess(rules, QUrl("ws://x/"), "http://evil.example"), AccessVerdict::Allowed);
    // A server without a key of its own lets no key in.
    rules.check = true;
    rules.key.clear();
    EXPECT_EQ(CheckAccess(rules, QUrl("ws://x/?key=anything"), ""), AccessVerdict::WrongKey);
}

// Two fresh keys of 32 characters must differ. PageAddress adds "?key=" only for a non-empty key,
// and KeyOfUrl reads the key back out of that address.
TEST(WebRemoteAccess, KeysAreLongRandomAndGoIntoThePageAddress) {
    const QString a = NewAccessKey();
    const QString b = NewAccessKey();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(PageAddress("10.0.0.2", 8880, a), "http://10.0.0.2:8880/?key=" + a);
    EXPECT_EQ(PageAddress("10.0.0.2", 9000, QString()), QStringLiteral("http://10.0.0.2:9000/"));
    EXPECT_EQ(KeyOfUrl(QUrl(PageAddress("h", 1, a))), a);
}

}  // namespace
}  // namespace nv::web
