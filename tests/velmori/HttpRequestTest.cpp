// Reading a request head within limits, case by case.
#include <gtest/gtest.h>

#include "velmori/HttpRequest.h"

namespace velmori {
namespace {

using State = HttpParse::State;

TEST(HttpRequest, HeadsAreReadOrRefusedWithTheirStatus) {
    // These limits are small enough for short texts to reach each one: a 64-byte request line, a
    // 256-byte head and 4 headers.
    HttpLimits small;
    small.maxRequestLine = 64;
    small.maxHeadBytes = 256;
    small.maxHeaders = 4;
    // This gives a request line well over 64 bytes, which is refused with 414.
    const QByteArray longTarget = "GET /" + QByteArray(80, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // Host plus A to D make five headers, one past the limit.
    const QByteArray manyHeaders = "GET / HTTP/1.1\r\nHost: x\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n";
    // Each line is short, but the 300-byte cookie takes the head past 256 bytes.
    const QByteArray bigHead = "GET / HTTP/1.1\r\nHost: x\r\nCookie: " + QByteArray(300, 'c') + "\r\n\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        State state;
        int status;
    } const cases[] = {
        {"plain GET", "GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n", State::Complete, 0},
        {"HEAD", "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", State::Complete, 0},
        {"HTTP/1.0 needs no host", "GET / HTTP/1.0\r\n\r\n", State::Complete, 0},
        {"bare line feeds", "GET / HTTP/1.1\nHost: a\n\n", State::Complete, 0},
        {"half a head", "GET / HTTP/1.1\r\nHost: a\r\n", State::Incomplete, 0},
        {"half a request line", "GET /ind", State::Incomplete, 0},
        {"nothing yet", "", State::Incomplete, 0},
        {"POST", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc", State::Refused, 405},
        {"HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", State::Refused, 505},
        {"not HTTP", "GET / FTP/1.1\r\n\r\n", State::Refused, 400},
        {"no host in 1.1", "GET / HTTP/1.1\r\n\r\n", State::Refused, 400},
        {"absolute form", "GET http://x/ HTTP/1.1\r\nHost: a\r\n\r\n", State::Refused, 400},
        {"two blanks", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", State::Refused, 400},
        {"blank in target", "GET /a b HTTP/1.1\r\nHost: a\r\n\r\n", State::Refused, 400},
        {"byte above 127 in target", "GET /\xc3\xa9 HTTP/1.1\r\nHost: a\r\n\r\n", State::Refused, 400},
        {"control in method", "G\x01T / HTTP/1.1\r\nHost: a\r\n\r\n", State::Refused, 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", State::Refused, 400},
        {"blank in header name", "GET / HTTP/1.1\r\nHo st: a\r\n\r\n", State::Refused, 400},
        {"folded header", "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", State::Refused, 400},
        {"control in value", "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n", State::Refused, 400},
        {"target too long", longTarget, State::Refused, 414},
        {"endless request line", QByteArray(100, 'G'), State::Refused, 414},
        {"too many headers", manyHeaders, State::Refused, 431},
        {"head too big", bigHead, State::Refused, 431},
        {"endless header", "GET / HTTP/1.1\r\nHost: x\r\nX: " + QByteArray(300, 'x'), State::Refused, 431},
    };
    // A head that is not refused has status 0, whether it is complete or incomplete. An unfinished
    // line longer than its limit is refused at once rather than waited on, as the endless cases
    // show.
    for (const Case& c : cases) {
        const HttpParse p = ParseHttpRequest(c.bytes, small);
        EXPECT_EQ(p.state, c.state) << c.what;
        EXPECT_EQ(p.status, c.status) << c.what;
    }
}

TEST(HttpRequest, TheRequestsPartsAndWhereItEnds) {
    const QByteArray bytes = "GET /a.js?key=1 HTTP/1.1\r\nHost: phone\r\nUSER-agent:  x y \r\n\r\nrest";
    // This parse uses the default limits.
    const HttpParse p = ParseHttpRequest(bytes);
    ASSERT_EQ(p.state, State::Complete);
    EXPECT_EQ(p.request.method, "GET");
    EXPECT_EQ(p.request.target, "/a.js?key=1");
    EXPECT_EQ(p.request.version, "HTTP/1.1");
    // Header names match without regard to case.
    EXPECT_EQ(p.request.Header("host"), "phone");
    // The value loses the blanks around it but keeps the one inside.
    EXPECT_EQ(p.request.Header("user-agent"), "x y");
    // A header that is absent reads as empty.
    EXPECT_EQ(p.request.Header("cookie"), "");
    // consumed stops just after the blank line, so the bytes that follow the head are left for the
    // caller.
    EXPECT_EQ(bytes.mid(p.consumed), "rest");
}

}  // namespace
}  // namespace velmori
