/*
 * Drives a serial DMX widget through a non-blocking file descriptor watched by two
 * QSocketNotifiers. Enumerate picks a device from a folder of device links. Open sets the port to
 * raw 115200 baud, queues a blank frame and a parameters request, and starts a one-second wait for
 * the answer. Outgoing bytes go through Queue and Flush, which keep control frames in order but
 * keep only the newest waiting universe. Incoming bytes go through reader_ into Answers, and any
 * hard read or write error runs DeviceGone, which closes the port.
 */
#include "dmx/UsbDmxPro.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

constexpr int kAnswerWaitMs = 1000;
constexpr int kReadChunk = 4096;
constexpr int kStaleMs = 100;  // a widget sends each message in one go

// "usb-ENTTEC_DMX_USB_PRO_EN123456-if00-port0": maker and product, then the serial number.
UsbDmxDevice FromName(const QFileInfo& entry) {
    // Traced on a name of the form usb-A_B_C123-if00-port0: the prefix and everything from -if are
    // removed, leaving A_B_C123. The text after the last underscore, C123, becomes the serial (at
    // most 16 characters), and the rest with spaces, A B, becomes the description (at most 64).
    QString name = entry.fileName();
    if (name.startsWith(QLatin1String("usb-"))) name = name.mid(4);
    const int iface = name.lastIndexOf(QLatin1String("-if"));
    if (iface > 0) name = name.left(iface);
    UsbDmxDevice d;
    const int last = name.lastIndexOf(QLatin1Char('_'));
    d.serial = (last >= 0 ? name.mid(last + 1) : name).left(16);
    d.description = (last >= 0 ? name.left(last) : name).replace(QLatin1Char('_'), QLatin1Char(' ')).left(64);
    d.path = entry.absoluteFilePath();
    return d;
}

// A device whose driver the kernel names and that is not the FTDI driver cannot be the widget.
bool MayBeFtdi(const QFileInfo& entry) {
    // When a step cannot be followed, because there is no link target or no driver link in sysfs,
    // the device is kept as a candidate.
    const QString target = QFileInfo(entry.symLinkTarget()).fileName();
    if (target.isEmpty()) return true;
    const QFileInfo driver(QStringLiteral("/sys/class/tty/") + target + QStringLiteral("/device/driver"));
    if (!driver.exists()) return true;
    return QFileInfo(driver.symLinkTarget()).fileName() == QLatin1String("ftdi_sio");
}

bool RawMode(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    t.c_cflag |= CLOCAL | CREAD;
    // Clearing these gives one stop bit and no RTS/CTS flow control.
    t.c_cflag &= ~(CSTOPB | CRTSCTS);
    // With the descriptor non-blocking, VMIN 1 makes an empty read say EAGAIN, so that a read of 0
    // bytes means the device hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    tcflush(fd, TCIOFLUSH);
    return true;
}

}  // namespace

UsbDmxPro::UsbDmxPro(OperatorPort& op) : op_(op) {
    staleTimer_.setSingleShot(true);
    // Fires when bytes have sat in reader_ for kStaleMs with no further read. Whatever Resync
    // returns goes to Answers, and the timer starts again while bytes are still waiting.
    QObject::connect(&staleTimer_, &QTimer::timeout, [this] {
        Answers(reader_.Resync());
        if (reader_.Pending()) staleTimer_.start(kStaleMs);
    });
    answerTimer_.setSingleShot(true);
    QObject::connect(&answerTimer_, &QTimer::timeout, [this] {
        if (!parameters_)
            Log(QStringLiteral("Output on USBDMX Pro port: ") + device_.serial +
                QStringLiteral("  Firmware: unknown (the interface did not answer)"));
    });
}

UsbDmxPro::~UsbDmxPro() {
    Close();
}

std::vector<UsbDmxDevice> UsbDmxPro::ListDevices(const QString& folder) {
    std::vector<UsbDmxDevice> out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries)
        if (MayBeFtdi(e)) out.push_back(FromName(e));
    return out;
}

bool UsbDmxPro::Enumerate(const QString& folder) {
    const std::vector<UsbDmxDevice> devices = ListDevices(folder);
    // Cleared first, so with no devices device_ stays empty and Open refuses it.
    device_ = {};
    for (const UsbDmxDevice& d : devices) {
        LogIfEnabled(QStringLiteral("USB DMX: ") + d.serial + QLatin1Char('=') + d.description);
        device_ = d;  // the last one listed is the one used
    }
    if (devices.empty()) {
        op_.ShowError(QStringLiteral("DMX Interface missing"),
                      QStringLiteral("Could not find a valid DMX interface."));
        return false;
    }
    return true;
}

bool UsbDmxPro::Open() {
    if (device_.serial.isEmpty() && device_.path.isEmpty()) return false;
    Close();
    fd_ = ::open(QFile::encodeName(device_.path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A port that opens but cannot be put into raw mode is closed and reported in the same way as
    // a failed open.
    if (fd_ >= 0 && !RawMode(fd_)) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        op_.ShowError(QStringLiteral("USB Device"),
                      QStringLiteral("Failed to open DMX interface Serial #: ") + device_.serial +
                          QStringLiteral(" - Check Settings"));
        Log(QStringLiteral("USB DMX open fail: ") + device_.serial + QStringLiteral(" (") +
            QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
        return false;
    }
    // A reopen clears the lost state and the log-once flags, and forgets earlier parameters so
    // that the new answer gets logged.
    lost_ = false;
    droppedLogged_ = false;
    parameters_.reset();
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { ReadReplies(); });
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { Flush(); });
    // Both are sent as control frames, so a universe never replaces them and they go out in this
    // order.
    SendControl(UsbProBlankFrame());
    SendControl(UsbProParametersRequest());
    answerTimer_.start(kAnswerWaitMs);
    return Opened();
}

void UsbDmxPro::Close() {
    answerTimer_.stop();
    staleTimer_.stop();
    // The notifiers are removed before the descriptor is closed, so none is left watching a closed
    // descriptor.
    readNotifier_.reset();
    writeNotifier_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
    latest_.clear();
}

void UsbDmxPro::SendControl(const QByteArray& frame) {
    Queue(frame, true);
    if (Opened())
        LogIfEnabled(QStringLiteral("Wrote ") + HexDump(frame) + QStringLiteral("for ") +
                     QString::number(frame.size()));
}

void UsbDmxPro::SendUniverse(const DmxUniverse& universe) {
    if (!Opened()) {
        // Logged once after DeviceGone; a port that was never opened drops universes without
        // logging.
        if (lost_ && !droppedLogged_) {
            droppedLogged_ = true;
            Log(QStringLiteral(
                "USB DMX: the interface went away; DMX is not sent until the program is restarted"));
        }
        return;
    }
    const QByteArray frame = UsbProUniverseFrame(universe);
    if (LogLevel() > 0) {
        const int lo = frame[2] & 0xFF;
        Log(QStringLiteral("Sent: ") + QString::number(lo) + QLatin1Char('(') +
            QStringLiteral("%1").arg(lo, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral(") ") +
            QString::number(frame[3] & 0xFF) + QLatin1Char(' ') + HexDump(frame));
        if (LogLevel() > 1) Log(QStringLiteral("Sent: ") + HexDump(frame));
    }
    Queue(frame, false);
}

void UsbDmxPro::Queue(const QByteArray& bytes, bool control) {
    if (!Opened()) return;
    // Example: while universe A is partly written, B arrives and waits in latest_, then C replaces
    // B, so B never goes out. Control frames join out_ behind A and ahead of any waiting universe.
    if (control || (out_.isEmpty() && latest_.isEmpty()))
        out_.append(bytes);
    else
        latest_ = bytes;  // an older universe not begun yet is replaced by the newer one
    Flush();
}

void UsbDmxPro::Flush() {
    while (Opened()) {
        if (out_.isEmpty()) {
            if (latest_.isEmpty()) break;
            // The waiting universe moves in only once out_ is fully written, so frames are never
            // interleaved.
            out_.swap(latest_);
            latest_.clear();
        }
        const ssize_t n = ::write(fd_, out_.constData(), static_cast<size_t>(out_.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            DeviceGone(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // After a partial write, the rest stays at the front of out_ for the next pass.
        out_.remove(0, static_cast<int>(n));
    }
    // The notifier calls Flush again once the port can take more. With nothing left it stays off,
    // so it does not fire on an idle port.
    if (writeNotifier_) writeNotifier_->setEnabled(Opened() && (!out_.isEmpty() || !latest_.isEmpty()));
}

void UsbDmxPro::ReadReplies() {
    char buf[kReadChunk];
    while (Opened()) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            DeviceGone(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // With raw mode and VMIN 1, reading 0 bytes may mean a hang-up. A zero-timeout poll
        // confirms it from the error flags before the device is dropped.
        if (n == 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                DeviceGone(QStringLiteral("the device hung up"));
            return;
        }
        const QByteArray bytes(buf, static_cast<int>(n));
        LogIfEnabled(QStringLiteral("Got ") + HexDump(bytes));
        Answers(reader_.Feed(bytes));
        // Restarted on each read while a message is incomplete, so the stale timer fires only
        // after 100 ms with no new bytes.
        if (reader_.Pending())
            staleTimer_.start(kStaleMs);
        else
            staleTimer_.stop();
    }
}

void UsbDmxPro::Answers(const std::vector<UsbProMessage>& messages) {
    for (const UsbProMessage& m : messages) {
        // Only the first parameters reply after Open is used, and it stops the answer wait; later
        // replies are ignored.
        if (const auto p = ReadUsbProParameters(m); p && !parameters_) {
            parameters_ = p;
            answerTimer_.stop();
            Log(QStringLiteral("Output on USBDMX Pro port: ") + device_.serial +
                QStringLiteral("  Firmware: ") + QString::number(p->firmwareMajor) + QLatin1Char('.') +
                QString::number(p->firmwareMinor));
        }
    }
    // Only the newly skipped count is logged: with 10 skipped and 4 already logged, it reports 6.
    if (reader_.SkippedBytes() != skippedLogged_) {
        Log(QStringLiteral("USB DMX: ") + QString::number(reader_.SkippedBytes() - skippedLogged_) +
            QStringLiteral(" bytes from the interface make no message and were skipped"));
        skippedLogged_ = reader_.SkippedBytes();
    }
}

void UsbDmxPro::DeviceGone(const QString& why) {
    Log(QStringLiteral("USB DMX: the interface ") + device_.serial + QStringLiteral(" went away (") + why +
        QLatin1Char(')'));
    // Closing stops both notifiers and both timers, so no more reads or writes run. lost_ then
    // makes SendUniverse log the loss once.
    Close();
    lost_ = true;
    op_.ShowError(QStringLiteral("USB Device"),
                  QStringLiteral("What happened? The connection to the DMX interface went away!\n\r"
                                 "Please check it and restart the program."));
}

}  // namespace nv
