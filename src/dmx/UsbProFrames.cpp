/*
 * Builds widget messages as start byte, label, 16-bit length, data and end byte, and reads a byte
 * stream back into messages. UsbProReader keeps the bytes it has not used in buffer_ between Feed
 * calls, so a message split over several reads is completed by a later call. Resync drops one
 * stalled start byte and scans again.
 */
#include "dmx/UsbProFrames.h"

namespace nv {

QByteArray UsbProFrame(std::uint8_t label, const QByteArray& data) {
    QByteArray f;
    f.reserve(data.size() + 5);
    f.append(static_cast<char>(kUsbProStart));
    f.append(static_cast<char>(label));
    // The length goes low byte first: 514 data bytes give 0x02 then 0x02.
    f.append(static_cast<char>(data.size() & 0xFF));
    f.append(static_cast<char>((data.size() >> 8) & 0xFF));
    f.append(data);
    f.append(static_cast<char>(kUsbProEnd));
    return f;
}

QByteArray UsbProUniverseFrame(const DmxUniverse& universe) {
    // The data begins with DMX start code 0, and the universe's slots follow it.
    QByteArray data(1, char(0));
    data.append(reinterpret_cast<const char*>(universe.data()), static_cast<int>(universe.size()));
    return UsbProFrame(kLabelOutput, data);
}

QByteArray UsbProBlankFrame() {
    return UsbProFrame(kLabelOutput, QByteArray(1, char(0)));
}

QByteArray UsbProParametersRequest() {
    return UsbProFrame(kLabelParameters, QByteArray(2, char(0)));
}

std::optional<UsbProParameters> ReadUsbProParameters(const UsbProMessage& message) {
    if (message.label != kLabelParameters || message.data.size() < 5) return std::nullopt;
    // Each byte is read as unsigned, so values above 127 stay 128..255 and do not turn negative
    // through char.
    const auto b = [&](int i) { return static_cast<int>(static_cast<std::uint8_t>(message.data[i])); };
    // Major comes from data byte 1 and minor from byte 0; break time, mark after break and rate
    // come from bytes 2, 3 and 4.
    return UsbProParameters{b(1), b(0), b(2), b(3), b(4)};
}

std::vector<UsbProMessage> UsbProReader::Feed(const QByteArray& bytes) {
    std::vector<UsbProMessage> out;
    buffer_.append(bytes);
    int pos = 0;
    while (pos < buffer_.size()) {
        if (static_cast<std::uint8_t>(buffer_[pos]) != kUsbProStart) {
            ++pos;
            ++skipped_;
            continue;
        }
        // The start byte, label and two length bytes have not all arrived: keep them for the next
        // Feed.
        if (buffer_.size() - pos < 4) break;
        const int length =
            static_cast<std::uint8_t>(buffer_[pos + 2]) | (static_cast<std::uint8_t>(buffer_[pos + 3]) << 8);
        // A length this large means this 0x7E was data and not a start: skip one byte and search
        // on.
        if (length > kUsbProMaxData) {
            ++pos;
            ++skipped_;
            continue;
        }
        // The whole message is not here yet: a length of 3 needs 8 bytes from pos.
        if (buffer_.size() - pos < length + 5) break;
        if (static_cast<std::uint8_t>(buffer_[pos + 4 + length]) != kUsbProEnd) {
            ++pos;
            ++skipped_;
            continue;
        }
        out.push_back({static_cast<std::uint8_t>(buffer_[pos + 1]), buffer_.mid(pos + 4, length)});
        pos += length + 5;
    }
    // Only bytes that were read or skipped are dropped; a partial message stays at the front of
    // the buffer.
    buffer_.remove(0, pos);
    return out;
}

std::vector<UsbProMessage> UsbProReader::Resync() {
    if (buffer_.isEmpty()) return {};
    buffer_.remove(0, 1);
    ++skipped_;
    return Feed({});
}

QString HexDump(const QByteArray& bytes) {
    QString s;
    // Three characters per byte, plus two for each "* " marker every 50 bytes, which is bytes/25.
    s.reserve(bytes.size() * 3 + bytes.size() / 25);
    for (int i = 0; i < bytes.size(); ++i) {
        s +=
            QStringLiteral("%1 ").arg(static_cast<std::uint8_t>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
        if ((i + 1) % 50 == 0) s += QStringLiteral("* ");
    }
    return s;
}

}  // namespace nv
