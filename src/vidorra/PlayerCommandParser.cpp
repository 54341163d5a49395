/*
 * Reads one text record of the video link into a PlayerCommand. The record is matched against a
 * table of command words, in table order and ignoring case; the rest of the record is then read as
 * the kind of argument that word takes: nothing, a file, a whole number, or four numbers joined
 * with '|'. A failure gives std::nullopt, with the reason in whyNot when the caller asks for one.
 * CommandName looks a word up in the same table the other way round. SplitGluedCommands calls the
 * parser on each piece it cuts off, and on the rest recursively, to decide whether a record is
 * several commands joined together.
 */
#include "vidorra/PlayerCommandParser.h"

#include <QStringList>
#include <array>

namespace vidorra {
namespace {

using Kind = PlayerCommand::Kind;
// What may follow the command word in the record.
enum class Arg { None, Text, Number, Geometry };

struct Word {
    const char* name;
    Kind kind;
    Arg arg;
};

// A word that begins with another word ("pausefade" and "pause") is listed before it, so the
// first word the record begins with is the command.
constexpr std::array<Word, 25> kWords{{
    {"pausefade", Kind::PauseFade, Arg::Number},
    {"pause", Kind::Pause, Arg::None},
    {"cpause", Kind::CPause, Arg::None},
    {"xopen", Kind::XOpen, Arg::Text},
    {"open", Kind::Open, Arg::Text},
    {"goto", Kind::Goto, Arg::Number},
    {"bright", Kind::Bright, Arg::Number},
    {"volume", Kind::Volume, Arg::Number},
    {"setvol", Kind::SetVol, Arg::Number},
    {"size", Kind::Size, Arg::Geometry},
    {"mask", Kind::Mask, Arg::Geometry},
    {"speed", Kind::Speed, Arg::Number},
    {"loop", Kind::Loop, Arg::Number},
    {"xplay", Kind::XPlay, Arg::None},
    {"play", Kind::Play, Arg::None},
    {"xfade", Kind::XFade, Arg::Number},
    {"infade", Kind::InFade, Arg::Number},
    {"upfade", Kind::UpFade, Arg::Number},
    {"outfade", Kind::OutFade, Arg::Number},
    {"resume", Kind::Resume, Arg::None},
    {"stop", Kind::Stop, Arg::None},
    {"close", Kind::Close, Arg::None},
    {"reset", Kind::Reset, Arg::None},
    {"restore", Kind::Restore, Arg::None},
    {"livefeed", Kind::LiveFeed, Arg::None},
}};

// Blanks around the digits are dropped, so " 50 " reads as 50. Empty text, "5x", or a value too
// large for an int gives nullopt.
std::optional<int> ReadInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The parts must be exactly four, in the order top|left|height|width: "10|20|50|50" gives top 10,
// left 20, height 50, width 50. "1|2|3", or an empty part as in "1||3|4", gives nullopt.
std::optional<PlayerGeometry> ReadGeometry(const QString& text) {
    const QStringList parts = text.split(u'|');
    if (parts.size() != 4) return std::nullopt;
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i) {
        const auto n = ReadInt(parts[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return PlayerGeometry{v[0], v[1], v[2], v[3]};
}

// whyNot may be null when the caller wants no explanation.
void Explain(QString* whyNot, const QString& text) {
    if (whyNot) *whyNot = text;
}

}  // namespace

// Each Kind has exactly one entry in kWords, so "?" comes back only for a value that is none of
// the enumerators.
QString CommandName(Kind kind) {
    for (const Word& w : kWords)
        if (w.kind == kind) return QString::fromLatin1(w.name);
    return QStringLiteral("?");
}

// The first table word the trimmed record starts with decides the command, and later words are
// never tried. "STOP" reads as stop. The argument is everything after the word.
std::optional<PlayerCommand> ParsePlayerCommand(const QString& record, QString* whyNot) {
    const QString text = record.trimmed();
    for (const Word& w : kWords) {
        const QString name = QString::fromLatin1(w.name);
        if (!text.startsWith(name, Qt::CaseInsensitive)) continue;
        // The argument keeps any blank after the word: "goto 125" gives " 125", which ReadInt
        // trims to 125.
        const QString arg = text.mid(name.size());
        PlayerCommand command;
        command.kind = w.kind;
        switch (w.arg) {
            case Arg::None:
                // "stop" and "setvol" also come raw, without a separator; anything glued to a
                // word without an argument is not ours to guess at.
                if (!arg.trimmed().isEmpty()) {
                    Explain(whyNot, QStringLiteral("\"%1\" takes no argument").arg(name));
                    return std::nullopt;
                }
                break;
            case Arg::Text:
                if (arg.trimmed().isEmpty()) {
                    Explain(whyNot, QStringLiteral("\"%1\" needs a file").arg(name));
                    return std::nullopt;
                }
                // Only the outer blanks are trimmed: "open /a b.mp4 " gives the file "/a b.mp4",
                // with its inner blank kept.
                command.text = arg.trimmed();
                break;
            case Arg::Number: {
                const auto n = ReadInt(arg);
                if (!n) {
                    Explain(whyNot, QStringLiteral("\"%1\" needs a whole number").arg(name));
                    return std::nullopt;
                }
                command.number = *n;
                break;
            }
            case Arg::Geometry: {
                const auto g = ReadGeometry(arg);
                if (!g) {
                    Explain(whyNot,
                            QStringLiteral("\"%1\" needs four whole numbers joined with |").arg(name));
                    return std::nullopt;
                }
                command.geometry = *g;
                break;
            }
        }
        return command;
    }
    // Reached only when no word starts the record, and that includes an empty record.
    Explain(whyNot, QStringLiteral("unknown command"));
    return std::nullopt;
}

// Example "stopopen/clip.mp4": the whole record does not read, because stop takes no argument.
// head is 4, so the pieces are "stop" and the split of "open/clip.mp4", which reads as one
// command; the result is ["stop", "open/clip.mp4"]. Example "setvol-20play": head passes the '-'
// and the digits to reach 9, and the result is ["setvol-20", "play"].
QStringList SplitGluedCommands(const QString& record) {
    const QString text = record.trimmed();
    // A record that already reads as one command stays whole, so "setvol50" is not cut.
    if (ParsePlayerCommand(text)) return {text};
    qsizetype head = 0;
    if (text.startsWith(QStringLiteral("stop"), Qt::CaseInsensitive)) {
        head = 4;
    } else if (text.startsWith(QStringLiteral("setvol"), Qt::CaseInsensitive)) {
        head = 6;
        if (head < text.size() && text[head] == u'-') ++head;
        while (head < text.size() && text[head].isDigit())
            ++head;
    }
    // head 0 means the record starts with neither word. head at the end means nothing follows that
    // word to split off.
    if (head == 0 || head >= text.size()) return {text};
    const QString first = text.left(head);
    const QStringList rest = SplitGluedCommands(text.mid(head));
    // The recursion gives back either pieces that each read or the unsplit rest, so checking the
    // first piece is enough. A join is returned only when every piece reads; otherwise the record
    // stays whole and fails as one command.
    if (!ParsePlayerCommand(first) || !ParsePlayerCommand(rest.first())) return {text};
    return QStringList{first} + rest;
}

}  // namespace vidorra
