#include "remote/link/OscInputTexts.h"

#include <charconv>
#include <memory>

#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCMessage.h"
#include "remote/osc/TOSCPacket.h"

namespace nv {
namespace {

struct SuffixCommand {
    const char* suffix;
    const char* command;
    bool takesArgument;
};

// Tried in this order: "/fadeall" before "/fade" and "/stopall" before "/stop" matter only for
// patterns such as "/nvsound/*", which answer to the first one they match.
constexpr SuffixCommand kSuffixes[] = {
    {"/play", "play ", true},       {"/goto", "goto ", true},   {"/fadeall", "fadeall", false},
    {"/fade", "fade", false},       {"/pause", "pause", false}, {"/resume", "resume", false},
    {"/stopall", "stopall", false}, {"/stop", "stop", false},   {"/move", "move ", true},
};

QString FloatText(float value) {
    // The shortest text that reads back as the same float: 0.1f gives "0.1", not 0.100000001...
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString StringArgument(const TOSCMessage& message) {
    const auto& bytes = message.GetArgument(0);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

// The command text carried by a message at the base address.
QString FirstArgumentText(const TOSCMessage& message) {
    const auto type = message.GetTypeTag(0);
    if (!type || message.ArgumentCount() == 0) return QString::fromLatin1(kUnknownTypeTag);
    switch (*type) {
        case 's':
            return StringArgument(message);
        case 'f':
            return FloatText(message.GetArgumentAsFloat(0));
        case 'i':
            return QString::number(message.GetArgumentAsInt(0));
        default:
            return QString::fromLatin1(kUnknownTypeTag);
    }
}

// The suffix commands read a string argument only; anything else counts as none.
QString OptionalStringArgument(const TOSCMessage& message) {
    if (message.ArgumentCount() == 0 || message.GetTypeTag(0) != 's') return {};
    return StringArgument(message);
}

}  // namespace

std::optional<std::vector<OscInputText>> OscInputTexts(const QByteArray& datagram,
                                                       const QString& baseAddress) {
    std::unique_ptr<TOSCPacket> packet = TOSCPacket::Unpack(OSCBytesOf(datagram));
    if (!packet) return std::nullopt;

    std::vector<OscInputText> texts;
    const std::string base = baseAddress.toStdString();
    if (TOSCMessage* message = packet->MatchAddress(base)) {
        if (!message->Decode()) return texts;
        QString text = FirstArgumentText(*message);
        OscInputText out;
        out.logLine = QStringLiteral("OSC msg in: ") + text + QChar(kRecordSeparator);
        if (text.startsWith(QLatin1Char('/'))) {
            text.remove(0, 1);
            text += QChar(kRecordSeparator);
        }
        out.text = text;
        texts.push_back(std::move(out));
        return texts;
    }

    for (const SuffixCommand& entry : kSuffixes) {
        TOSCMessage* message = packet->MatchAddress(base + entry.suffix);
        if (!message || !message->Decode()) continue;
        OscInputText out;
        out.text = QString::fromLatin1(entry.command);
        if (entry.takesArgument) {
            const QString argument = OptionalStringArgument(*message);
            out.text += argument;
            if (entry.suffix == std::string_view("/play"))
                out.logLine = QStringLiteral("OSC Play: ") + argument;
        }
        texts.push_back(std::move(out));
    }
    return texts;
}

}  // namespace nv
