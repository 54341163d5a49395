// libFuzzer target for the remote text commands: arbitrary bytes, read as Latin-1 and as UTF-8, go
// through ProcessMsg and through the chain runner Parsemsg against recording fakes. The first four
// bytes shape the show (row count, selection, hot keys, cue calls, reply peer, web remote, an
// action that fails, a second command arriving while a row is being prepared).
// Besides "no crash, no sanitizer report" it checks, for every single command, against a plain
// reading of the command table:
//  - a recognised command reached exactly its own action and nothing else;
//  - no row outside 0..RowCount-1 was ever selected, no hot key outside 0..30 played;
//  - a failure is answered to the sender with the right title and text, only where the command
//    fails, and never as a message box;
//  - the done flag and the last command text are what the command leaves behind;
// and for chains that every part ran at most its own action and nothing was selected out of range.
#include <QCoreApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../common/ScriptedOperator.h"
#include "../remote/commands/RecordingShow.h"
#include "remote/commands/CommandProcessor.h"
#include "support/Conversions.h"

namespace {

using nv::CommandProcessor;
using nv::test::RecordingReplies;
using nv::test::RecordingShow;
using nv::test::RecordingWebLink;
using nv::test::ScriptedOperator;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Setup {
    int rows = 0;
    int selected = 0;
    bool peer = false;
    bool video = false;
    bool webInstalled = false;
    bool webConnected = false;
    bool clientPresent = false;
    bool reenter = false;
    QString throwOn;
};

Setup ReadSetup(const std::uint8_t* data, std::size_t size, RecordingShow& show) {
    std::uint8_t b[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < size; ++i)
        b[i] = data[i];
    Setup s;
    s.rows = b[0] % 9;
    s.selected = (b[0] >> 4) % 10 - 1;  // may lie outside the list, as with no show open
    s.peer = b[1] & 1;
    s.video = b[1] & 2;
    s.webInstalled = b[1] & 4;
    s.webConnected = b[1] & 8;
    s.clientPresent = b[1] & 16;
    s.reenter = b[1] & 32;
    static const char* const failing[] = {"", "GoRemote", "SelectAndPrepare", "Stop"};
    s.throwOn = QString::fromLatin1(failing[(b[1] >> 6) & 3]);
    static const char* const calls[] = {"sq1", "list", "", "intro", "a b", "1", "2.5", "\xc3\xa9"};
    show.rows = s.rows;
    show.selected = s.selected;
    show.video = s.video;
    show.cueFile = QStringLiteral("/shows/a.cue");
    for (int r = 0; r < s.rows; ++r)
        show.cueCalls << QString::fromUtf8(calls[(b[3] + r * 3) % 8]);
    if (s.rows > 0)
        for (int k = 0; k < 8; ++k)
            if (b[2] >> k & 1) show.hotKeys[k * 4 % 31] = (k + b[3]) % s.rows;
    return s;
}

QString Argument(const QString& command, int keywordLength) {
    QString a = command.mid(keywordLength);
    while (!a.isEmpty() && (a.front() == ' ' || a.front() == '\t'))
        a.remove(0, 1);
    while (!a.isEmpty() && (a.back() == ' ' || a.back() == '\t'))
        a.chop(1);
    return a;
}

// The failure text on one line, as the sender gets it.
QString AnswerText(const QString& command) {
    QString t = "Message \"" + command + "\"\n\rcould not be recognized.";
    t.replace(QStringLiteral("\n\r"), QStringLiteral(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

// The row a "play"/"goto" argument names, or -1.
int ExpectedRow(const RecordingShow& show, const QString& argument, bool wholeOnly) {
    int line = 0;
    const bool number = wholeOnly ? nv::TryStrToInt(argument, line) : nv::IsNumber(argument);
    int row = -1;
    if (number) {
        if (nv::TryStrToInt(argument, line) && line >= 1) row = line - 1;
    } else {
        for (int r = 0; r < show.rows && row < 0; ++r)
            if (show.CueCallOf(r) == argument) row = r;
    }
    return row < show.rows ? row : -1;
}

// One command against a fresh processor, checked against the table.
void CheckOne(const Setup& s, const std::uint8_t* data, std::size_t size, const QString& text) {
    ScriptedOperator op;
    RecordingShow show;
    ReadSetup(data, size, show);
    show.throwOn = s.throwOn;
    RecordingReplies replies;
    replies.hasPeer = s.peer;
    RecordingWebLink web;
    web.connected = s.webConnected;
    web.clientPresent = s.clientPresent;
    CommandProcessor p(op, show, replies, QStringLiteral("9.9"), s.webInstalled ? &web : nullptr, 0);
    QStringList answers;
    p.ProcessMsg(text, nv::CommandOrigin{[&answers](const QString& a) { answers << a; }});

    QString cmd = text.toLower();
    if (const auto i = cmd.indexOf('\r'); i >= 0) cmd.remove(i, 1);
    if (const auto i = cmd.indexOf('\n'); i >= 0) cmd.remove(i, 1);
    Check(op.messages().empty());
    if (cmd.isEmpty()) {
        Check(show.calls.isEmpty() && answers.isEmpty() && p.LastCommand().isEmpty() && p.CommandDone());
        return;
    }

    Check(p.LastCommand() == cmd);
    const bool connected = s.webInstalled && s.webConnected;
    auto noBox = [&] { return answers.isEmpty(); };
    auto box = [&](const char* title) {
        return answers.size() == 1 && answers[0] == QLatin1String(title) + QStringLiteral(": ") + AnswerText(cmd) &&
               op.Notices().Count(CommandProcessor::kNoticeKind) == 1;
    };
    for (const QString& call : show.calls)
        if (call.startsWith("SelectAndPrepare ")) {
            const int row = call.mid(17).toInt();
            Check(row >= 0 && row < show.rows);
        }
    if (show.thrown > 0) {
        Check(box("Remote message error") && p.CommandDone());
        return;
    }
    Check(replies.raw.empty() || cmd.startsWith("ping") || cmd.startsWith("version") ||
          cmd.startsWith("cuefile"));
    Check(web.sent.isEmpty() || cmd.startsWith("load") || cmd.startsWith("burp"));

    auto single = [&](const char* call, bool done) {
        Check(show.calls == QStringList{QString::fromLatin1(call)} && noBox() && p.CommandDone() == done);
    };
    auto selectRow = [&](int row, bool go) {
        QStringList expected;
        if (row >= 0) expected << QStringLiteral("SelectAndPrepare %1").arg(row);
        if (row >= 0 && go) expected << QStringLiteral("GoRemote");
        Check(show.calls == expected);
    };
    auto positioned = [&](int row, bool go) {
        selectRow(row, go);
        if (row < 0)
            Check(box("Remote position error") && p.CommandDone());
        else
            Check(noBox() && p.CommandDone() == !connected);
    };
    auto reply = [&](const QString& t) {
        Check(replies.rawAttempts == 1 && show.calls.isEmpty() && p.CommandDone());
        if (!s.peer) {
            Check(replies.osc.empty() && box("Remote message error"));
            return;
        }
        const auto blank = t.indexOf(' ');
        Check(replies.raw.size() == 1 && replies.raw[0] == t.toUtf8() && replies.osc.size() == 1 &&
              replies.osc[0].first == t.left(blank) && replies.osc[0].second == t.mid(blank + 1) && noBox());
    };
    const int sel0 = s.selected;
    const QString fArgument = Argument(cmd, 1);

    if (cmd.startsWith("stopall")) return single("StopAll", true);
    if (cmd.startsWith("stop")) return single("Stop", true);
    if (cmd.startsWith("play")) {
        const QString a = Argument(cmd, 4);
        const int row = a.isEmpty() ? (sel0 >= 0 && sel0 < s.rows ? sel0 : -1) : ExpectedRow(show, a, false);
        return positioned(row, true);
    }
    if (cmd.startsWith("next")) {
        selectRow(s.rows > 0 ? std::clamp(sel0 + 1, 0, s.rows - 1) : -1, true);
        return Check(noBox() && p.CommandDone() == !connected);
    }
    if (cmd.startsWith("goto")) return positioned(ExpectedRow(show, Argument(cmd, 4), true), false);
    if (cmd.startsWith("pause")) return single("Pause", !connected);
    if (cmd.startsWith("resume")) return single("Resume", true);
    if (cmd.startsWith("fadeall")) return single("FadeAll", true);
    if (cmd.startsWith("fade")) return single("Fade", true);
    if (cmd.startsWith("ping")) return reply("/reply/ping pong");
    if (cmd.startsWith("version")) return reply("/reply/version NV Veltra Plus 9.9");
    if (cmd.startsWith("cuefile")) return reply("/reply/cuefile \"/shows/a.cue\"");
    if (cmd.startsWith("back")) {
        selectRow(s.rows > 0 ? std::clamp(sel0 - 1, 0, s.rows - 1) : -1, false);
        return Check(noBox() && p.CommandDone() == !connected);
    }
    if (cmd.startsWith("f") && nv::IsNumber(fArgument)) {
        int key = -1;
        const bool plays =
            nv::TryStrToInt(fArgument, key) && key >= 0 && key <= 30 && show.HotKeyRow(key) >= 0;
        Check(show.calls == (plays ? QStringList{QStringLiteral("PlayFkey %1").arg(key)} : QStringList{}));
        return Check(noBox() && p.CommandDone());
    }
    if (cmd.startsWith("load")) {
        Check(show.calls.isEmpty());
        if (!connected) return Check(web.sent.isEmpty() && noBox() && p.CommandDone());
        if (!s.clientPresent)
            return Check(web.sent.isEmpty() && box("Remote message error") && p.CommandDone());
        return Check(web.sent == QStringList{cmd == "load" ? QStringLiteral("<cue list>") : QString()} &&
                     noBox() && !p.CommandDone());
    }
    if (cmd.startsWith("burp")) {
        Check(show.calls.isEmpty());
        if (!s.webInstalled) return Check(web.sent.isEmpty() && noBox() && p.CommandDone());
        if (!s.clientPresent) return Check(box("Remote message error") && p.CommandDone());
        return Check(web.sent == QStringList{"pong"} && noBox() && p.CommandDone() == !connected);
    }
    if (cmd.startsWith("move")) {
        const bool forward = Argument(cmd, 4) == "+";
        const QString call = QString(s.video ? "MoveVideo " : "MoveSound ") + (forward ? "+" : "-");
        return Check(show.calls == QStringList{call} && noBox() && !p.CommandDone());
    }
    Check(show.calls.isEmpty() && box("Remote message error") && p.CommandDone());
}

// A whole chain, with a second command arriving during row preparation when asked for.
void CheckChain(const Setup& s, const std::uint8_t* data, std::size_t size, const QString& text) {
    ScriptedOperator op;
    RecordingShow show;
    ReadSetup(data, size, show);
    show.throwOn = s.throwOn;
    RecordingReplies replies;
    replies.hasPeer = s.peer;
    RecordingWebLink web;
    web.connected = s.webConnected;
    web.clientPresent = s.clientPresent;
    CommandProcessor p(op, show, replies, QStringLiteral("9.9"), s.webInstalled ? &web : nullptr, 0);
    int nested = 0;
    if (s.reenter)
        show.duringSelect = [&] {
            if (nested++ < 3) p.ProcessMsg(QStringLiteral("back"));
        };
    QStringList answers;
    p.Parsemsg(text, nv::CommandOrigin{[&answers](const QString& a) { answers << a; }});

    const qsizetype parts = std::min<qsizetype>(text.count(QChar(0x1E)) + 1, CommandProcessor::kMaxChainCommands) + nested;
    Check(op.messages().empty());
    Check(answers.size() <= parts + 1);
    Check(show.calls.count("GoRemote") <= parts);
    for (const auto& a : answers)
        Check(a.startsWith("Remote message error: ") || a.startsWith("Remote position error: "));
    for (const QString& call : show.calls) {
        if (call.startsWith("SelectAndPrepare ")) {
            const int row = call.mid(17).toInt();
            Check(row >= 0 && row < show.rows);
        } else if (call.startsWith("PlayFkey ")) {
            const int key = call.mid(9).toInt();
            Check(key >= 0 && key <= 30 && show.HotKeyRow(key) >= 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Chain waits and row preparation run nested event loops; they need the application object.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RecordingShow probe;
    const Setup s = ReadSetup(data, size, probe);
    const std::size_t skip = size < 4 ? size : 4;
    const char* text = reinterpret_cast<const char*>(data + skip);
    const qsizetype length = static_cast<qsizetype>(size - skip);
    const QString latin1 = QString::fromLatin1(text, length);
    const QString utf8 = QString::fromUtf8(text, length);
    CheckOne(s, data, size, latin1);
    CheckOne(s, data, size, utf8);
    CheckChain(s, data, size, latin1);
    CheckChain(s, data, size, utf8);
    return 0;
}
