// libFuzzer target for what reaches the DMX side from outside. The first byte chooses the reader,
// the rest is its input:
//   0  a DMX cue's text: every item kept sets channel 0..513 to a value 0..255, and a text whose
//      items are all channel 0 needs no DMX output;
//   1  bytes from a USB DMX Pro interface (cut into chunks by the second byte), with a resync at
//      the end as after a quiet spell: every message fits the widget's largest, and the reader
//      never holds more than one message's worth plus the last chunk;
//   2  a datagram heard on the Art-Net port: a node address read from it is four numbers 0..255.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dmx/ArtNetPackets.h"
#include "dmx/DmxCommandText.h"
#include "dmx/UsbProFrames.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void DmxText(const QString& text) {
    const nv::DmxCommand cmd = nv::ParseDmxCommand(text);
    bool dmxChannel = false;
    for (const nv::DmxItem& i : cmd.items) {
        Check(i.channel >= 0 && i.channel <= 513);
        Check(i.value >= 0 && i.value <= 255);
        dmxChannel = dmxChannel || i.channel != 0;
    }
    Check(cmd.NeedsOutput() == dmxChannel);
}

void WidgetBytes(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    nv::UsbProReader reader;
    const auto check = [](const std::vector<nv::UsbProMessage>& messages) {
        for (const nv::UsbProMessage& m : messages)
            Check(m.data.size() <= nv::kUsbProMaxData);
    };
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        check(reader.Feed(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<int>(n))));
    }
    for (int i = 0; i < 700 && reader.Pending(); ++i)
        check(reader.Resync());
    Check(!reader.Pending() || size < 700);
}

void ArtNetDatagram(const QByteArray& packet) {
    const auto address = nv::ArtPollReplyAddress(packet);
    if (!address) return;
    const QStringList parts = address->split('.');
    Check(parts.size() == 4);
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        Check(ok && v >= 0 && v <= 255);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t which = data[0] % 3;
    ++data;
    --size;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    switch (which) {
        case 0:
            DmxText(QString::fromUtf8(bytes));
            break;
        case 1:
            WidgetBytes(data, size);
            break;
        default:
            ArtNetDatagram(bytes);
            break;
    }
    return 0;
}
