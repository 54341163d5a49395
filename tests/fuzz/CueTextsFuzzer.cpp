// libFuzzer target for the texts and bytes of MIDI and mixer cues. The first byte chooses the
// reader, the rest is its input:
//   0  the bytes a MIDI port delivers (cut into chunks by the second byte): every message that
//      comes out is a whole channel message, status 0x80..0xEF and data bytes below 0x80;
//   1  a MIDI output cue's text: a message it accepts is one a port can send (a status byte that
//      starts a short message, data bytes below 0x80), and a refusal never carries a warning box
//      and a problem box that contradict (a refusal may warn, an acceptance has no problem);
//   2  a free mixer command: its datagram is empty or a whole number of 4-byte words, and starts
//      with the address;
//   3  a mixer channel list against a range from the next two bytes: every state is "0", "1" or
//      empty, and every channel of the range has a state to send.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/midi/MidiCommandText.h"
#include "remote/midi/MidiStreamParser.h"
#include "remote/mixer/MixerChannels.h"
#include "remote/mixer/MixerOscText.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void StreamBytes(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t chunk = 1 + data[0] % 7;
    ++data;
    --size;
    nv::MidiStreamParser parser;
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        parser.Feed(data + at, n, [](const nv::MidiShortMessage& m) {
            Check(m.status >= 0x80 && m.status < 0xF0);
            Check(m.data1 < 0x80 && m.data2 < 0x80);
            if (nv::MidiMessageLength(m.status) == 2) Check(m.data2 == 0);
        });
    }
}

void MidiText(const QString& text) {
    const nv::MidiShortMessage previous{0x90, 1, 2};
    for (int channel : {0, 1, 5}) {
        const nv::MidiCommandParse r = nv::ParseMidiCommand(text, channel, previous);
        if (r.ok) {
            Check(r.problem.isEmpty());
            Check(nv::MidiMessageLength(r.message.status) > 0);
            Check(r.message.data1 < 0x80 && r.message.data2 < 0x80);
        }
    }
}

void MixerCommand(const QString& text) {
    const nv::MixerOscMessage m = nv::StrToOsc(text);
    const QByteArray datagram = nv::MixerOscDatagram(m);
    Check(datagram.size() % 4 == 0);
    if (!datagram.isEmpty()) Check(datagram.startsWith('/'));
}

void ChannelList(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const int start = static_cast<std::int8_t>(data[0]);
    const int end = static_cast<std::int8_t>(data[1]);
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    nv::MixerChannels channels;
    channels.ParseMutes(text, start, end);
    for (int c = 1; c <= nv::MixerChannels::kChannels; ++c) {
        const QString state = channels.State(c);
        Check(state.isEmpty() || state == QLatin1String("0") || state == QLatin1String("1"));
        if (!channels.RawMode() && c >= start && c <= end) Check(!state.isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int which = data[0] % 4;
    ++data;
    --size;
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    switch (which) {
        case 0:
            StreamBytes(data, size);
            break;
        case 1:
            MidiText(text);
            break;
        case 2:
            MixerCommand(text);
            break;
        default:
            ChannelList(data, size);
            break;
    }
    return 0;
}
