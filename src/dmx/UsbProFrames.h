#pragma once
// The messages of a "USBDMX Pro" widget, built and read without any device:
//   0x7E, label, data length (low, high), data, 0xE7.
// Label 6 outputs a universe (start code 0 and the channel values), label 3 asks for (and, from the
// widget, answers with) the widget's parameters.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "dmx/DmxUniverse.h"

namespace nv {

inline constexpr std::uint8_t kUsbProStart = 0x7E;
inline constexpr std::uint8_t kUsbProEnd = 0xE7;
inline constexpr std::uint8_t kLabelParameters = 3;
inline constexpr std::uint8_t kLabelOutput = 6;
// Longest data a widget message may carry (a universe of 512 slots plus start code and some room).
inline constexpr int kUsbProMaxData = 600;

struct UsbProMessage {
    std::uint8_t label = 0;
    QByteArray data;
};

QByteArray UsbProFrame(std::uint8_t label, const QByteArray& data);
// Label 6: start code 0 and the 513 values: 519 bytes in all.
QByteArray UsbProUniverseFrame(const DmxUniverse& universe);
// Label 6 with only the start code: the initial blank output.
QByteArray UsbProBlankFrame();
// Label 3, data 0x00 0x00: asks for the widget's parameters.
QByteArray UsbProParametersRequest();

// The widget's parameters as its label-3 answer gives them.
struct UsbProParameters {
    int firmwareMajor = 0;   // data byte 1
    int firmwareMinor = 0;   // data byte 0
    int breakTime = 0;       // in 10.67 us units
    int markAfterBreak = 0;  // in 10.67 us units
    int rate = 0;            // frames a second
};
std::optional<UsbProParameters> ReadUsbProParameters(const UsbProMessage& message);

// Reads messages out of a byte stream that may split them anywhere. Bytes that do not make a
// message (no start byte, a length beyond kUsbProMaxData, a missing end byte) are skipped and
// counted, so garbage from a device never stops the messages that follow it.
class UsbProReader {
  public:
    std::vector<UsbProMessage> Feed(const QByteArray& bytes);
    // A message begun long ago that never ended was garbage with a start byte in it: its start
    // byte is skipped and what follows it read again.
    std::vector<UsbProMessage> Resync();
    bool Pending() const { return !buffer_.isEmpty(); }
    int SkippedBytes() const { return skipped_; }

  private:
    QByteArray buffer_;
    int skipped_ = 0;
};

// Every byte as two upper-case hex digits and a blank; "* " after every 50th byte.
QString HexDump(const QByteArray& bytes);

}  // namespace nv
