#pragma once
// The program's DMX output: the universe, the DMX command cue, and the output it goes to, Art-Net
// or the USB interface (chosen at start-up by the DMX settings), and sACN (E1.31) beside either
// when the settings switch it on. After every change of a channel the whole universe goes out, so
// a cue with three items sends three frames.
//
// Threads: main thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "dmx/DmxCommandText.h"
#include "dmx/DmxUniverse.h"
#include "dmx/SacnOutput.h"

class QTimer;
class QUdpSocket;

namespace nv {

class OperatorPort;
class TMArtnetDecoder;
class UsbDmxPro;

struct DmxOutputConfig {
    std::uint16_t artNetBindPort = 6454;         // the program hears poll answers on the Art-Net port
    std::uint16_t artNetDestinationPort = 6454;  // where nodes listen
    QString usbFolder = QStringLiteral("/dev/serial/by-id");
};

class DmxOutput {
  public:
    DmxOutput(OperatorPort& op, DmxOutputConfig config = {});
    ~DmxOutput();
    DmxOutput(const DmxOutput&) = delete;
    DmxOutput& operator=(const DmxOutput&) = delete;

    // Start-up: with `artPort` empty no output is opened. `usb` chooses the USB interface (the last
    // one listed is opened), else Art-Net to the node at `artPort`. A failure tells the operator and
    // leaves DMX unavailable.
    void Open(bool usb, const QString& artPort);
    // Switches to Art-Net with the node at `address` (no USB interface any more). An empty address
    // makes the Art-Net socket ready (polls can be answered) without a node: DMX is then not
    // available until one is given.
    bool UseArtNet(const QString& address);
    // Switches to the USB interface (the Art-Net socket is released): the last interface listed is
    // opened and its description becomes the port text. A failure tells the operator and leaves
    // DMX unavailable.
    bool UseUsb();
    // DMX switched off by the operator: when an output is available the universe goes out once
    // all zero, then the output is released and the port text cleared.
    void SwitchOff();
    // The port text kept for the settings (the node address, or the USB interface's description).
    void SetArtPort(const QString& text) { artPort_ = text; }

    // The DMX command cue. Channel-0 items go to `clock` (the show clock's display control) and
    // work without an output. A cue that sets DMX channels while no output is available tells the
    // operator and does nothing at all. Returns whether the cue ran (the selection may move on).
    bool DmxCue(const QString& text, const std::function<void(int value)>& clock);

    // Sends the universe to the output in use (nothing without one).
    void SendUniverse();
    // All channels to 0, sent once (the close request, or DMX switched off).
    void Blackout();
    // Art-Net or the USB interface is released and an sACN stream ends with its termination
    // packets.
    void Close();

    // Starts sending the universe by sACN too (settings.enabled false: stops it). DMX cues then
    // run even without Art-Net or USB. The stream ends (termination packets) at Close.
    void UseSacn(const SacnSettings& settings);
    SacnOutput* Sacn() { return sacn_.get(); }

    bool Available() const { return available_ || sacn_ != nullptr; }
    bool UsesUsb() const { return usb_ != nullptr; }
    const DmxUniverse& Universe() const { return universe_; }
    const QString& ArtPort() const { return artPort_; }
    TMArtnetDecoder* ArtNet() { return artnet_.get(); }
    UsbDmxPro* Usb() { return usb_.get(); }

  private:
    void CloseOutputs();
    void CloseSacn();

    OperatorPort& op_;
    DmxOutputConfig config_;
    DmxUniverse universe_{};
    bool available_ = false;
    QString artPort_;
    std::unique_ptr<TMArtnetDecoder> artnet_;
    std::unique_ptr<UsbDmxPro> usb_;
    std::unique_ptr<QUdpSocket> sacnSocket_;
    std::unique_ptr<SacnOutput> sacn_;
    std::unique_ptr<QTimer> sacnKeepAlive_;
};

}  // namespace nv
