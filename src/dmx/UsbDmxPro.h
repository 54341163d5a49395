#pragma once
// The USB DMX interface: a "USBDMX Pro" widget behind an FTDI chip. On Linux the kernel's own FTDI
// driver (ftdi_sio) makes it a serial device, listed under /dev/serial/by-id with a name that holds
// its maker, product and serial number; it is opened as a raw serial port through termios, as other
// Linux DMX software does, so no USB library and no driver detaching is needed.
//
// Writes never block the show: the device is opened non-blocking, and when the device cannot take a
// frame at once only the newest universe waits for it (each frame carries the whole universe, so
// nothing is lost by skipping the older ones). A device that goes away (unplugged: its reads and
// writes fail, or it hangs up) is closed and the operator told once; later universes are dropped
// with a log line. Answers from the widget are read as they come and logged; its parameters
// (firmware version) are read from its label-3 answer; bytes that make no message are skipped.
//
// Threads: main thread only; the device is watched through the event loop.
#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "dmx/DmxUniverse.h"
#include "dmx/UsbProFrames.h"

namespace nv {

class OperatorPort;

struct UsbDmxDevice {
    QString serial;       // from the device's name, at most 16 characters
    QString description;  // maker and product, at most 64 characters
    QString path;         // the device file to open
};

class UsbDmxPro {
  public:
    static constexpr const char* kDefaultFolder = "/dev/serial/by-id";

    explicit UsbDmxPro(OperatorPort& op);
    ~UsbDmxPro();
    UsbDmxPro(const UsbDmxPro&) = delete;
    UsbDmxPro& operator=(const UsbDmxPro&) = delete;

    // The serial devices under `folder` that can be an FTDI widget (devices whose kernel driver is
    // known to be another one are left out), sorted by name.
    static std::vector<UsbDmxDevice> ListDevices(const QString& folder = QLatin1String(kDefaultFolder));

    // Lists the devices (each logged when logging is on) and keeps the last one as the device to
    // open. None: the operator gets "Could not find a valid DMX interface." and the serial is empty.
    bool Enumerate(const QString& folder = QLatin1String(kDefaultFolder));
    // Opens the device Enumerate kept, sends the initial blank output and asks for the widget's
    // parameters. False (and the operator told) when it cannot be opened.
    bool Open();
    // Sends the universe as one label-6 message (only when open).
    void SendUniverse(const DmxUniverse& universe);
    // Closes the device; nothing is told.
    void Close();

    bool Opened() const { return fd_ >= 0; }
    const QString& Serial() const { return device_.serial; }
    const QString& Description() const { return device_.description; }
    // The widget's parameters once it answered.
    const std::optional<UsbProParameters>& Parameters() const { return parameters_; }
    // Set once the device went away while open.
    bool Lost() const { return lost_; }

  private:
    void SendControl(const QByteArray& frame);
    void Queue(const QByteArray& bytes, bool control);
    void Flush();
    void ReadReplies();
    void Answers(const std::vector<UsbProMessage>& messages);
    void DeviceGone(const QString& why);

    OperatorPort& op_;
    UsbDmxDevice device_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QByteArray out_;     // bytes already begun or control messages, written in order
    QByteArray latest_;  // the newest universe frame not begun yet
    UsbProReader reader_;
    std::optional<UsbProParameters> parameters_;
    QTimer answerTimer_;
    QTimer staleTimer_;  // a message begun that does not end soon is garbage
    bool lost_ = false;
    bool droppedLogged_ = false;
    int skippedLogged_ = 0;
};

}  // namespace nv
