/*
 * Tests for the USB DMX Pro output. The frame builder, the stream reader, the hex dump and the
 * `UsbDmxPro` device are each checked against fixed expectations, and the device tests run against
 * a `FakeWidget`. `FakeWidget` sits on the master side of a pseudo-terminal, decodes every frame
 * written to the slave side with its own `UsbProReader`, and answers each parameter request. The
 * fixture builds a temporary folder of symbolic links named like serial-port ids, and
 * `UsbDmxPro::Enumerate` scans that folder. Operator messages are gathered by a
 * `ScriptedOperator`, so tests can check what the operator was shown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>

#include "ScriptedOperator.h"
#include "TempDir.h"
#include "TestEventLoop.h"
#include "dmx/UsbDmxPro.h"
#include "dmx/UsbProFrames.h"

namespace nv {
namespace {

using test::PumpUntil;

// Builds a universe frame, a blank frame and a parameter request, and compares each one byte for
// byte with fixed expectations.
TEST(UsbProFrames, UniverseMessageWithChannelOneFull) {
    DmxUniverse u{};
    u[0] = 255;
    const QByteArray f = UsbProUniverseFrame(u);
    ASSERT_EQ(f.size(), 519);
    QByteArray expected = QByteArray::fromHex("7E06020200FF");
    expected.append(512, char(0));
    expected.append(char(0xE7));
    EXPECT_EQ(f, expected);
    EXPECT_EQ(UsbProBlankFrame(), QByteArray::fromHex("7E06010000E7"));
    EXPECT_EQ(UsbProParametersRequest(), QByteArray::fromHex("7E0302000000E7"));
}

// The reader must pull the real frames out of a byte stream that is mixed with noise.
TEST(UsbProFrames, ReaderFindsMessagesInPiecesAndGarbage) {
    UsbProReader r;
    const QByteArray answer = UsbProFrame(3, QByteArray::fromHex("2C01090128"));
    // Garbage first, then a start byte with an impossible length, then one without its end byte.
    QByteArray stream = QByteArray::fromHex("00FF1234") + QByteArray::fromHex("7E06FFFF") +
                        QByteArray::fromHex("7E030100AA00") + answer + UsbProBlankFrame();
    std::vector<UsbProMessage> got;
    // The stream is fed 3 bytes at a time, so frame starts, lengths and end bytes fall across
    // separate `Feed` calls; the reader must keep partial frames between calls.
    for (int i = 0; i < stream.size(); i += 3)
        for (auto& m : r.Feed(stream.mid(i, 3)))
            got.push_back(m);
    // Only the parameter answer and the blank frame come out. The leading noise, the start byte
    // with an impossible length and the frame without its end byte yield no message.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].label, 3);
    const auto p = ReadUsbProParameters(got[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->firmwareMajor, 1);
    EXPECT_EQ(p->firmwareMinor, 44);
    EXPECT_EQ(p->rate, 40);
    EXPECT_EQ(got[1].label, 6);
    EXPECT_EQ(got[1].data, QByteArray(1, char(0)));
    // The rejected bytes are counted rather than silently dropped.
    EXPECT_GT(r.SkippedBytes(), 0);
}

// For 51 bytes, the dump holds a single `"* "` marker, placed before the last byte. The marker
// therefore follows each run of 50 bytes.
TEST(UsbProFrames, HexDumpMarksEveryFiftiethByte) {
    EXPECT_EQ(HexDump(QByteArray::fromHex("7E0aE7")), QStringLiteral("7E 0A E7 "));
    const QString d = HexDump(QByteArray(51, char(1)));
    EXPECT_EQ(d.count(QStringLiteral("* ")), 1);
    EXPECT_TRUE(d.endsWith(QStringLiteral("01 * 01 ")));
}

// The widget's side of a pseudo-terminal: decodes what the program writes and answers the
// parameter request as a widget with firmware 1.44 would (after `junk`, when given).
class FakeWidget {
  public:
    // If `openpty` fails, the widget is left with no path and both descriptors at -1.
    explicit FakeWidget(QByteArray junk = {}) : junk_(std::move(junk)) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        // The master is non-blocking, so the read loop in `Read` stops once the data is drained
        // and does not block the event loop.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(ttyname(slave_));
        // The notifier fires on the event loop whenever the program writes to the slave side.
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
    }
    // Closes both ends if the test has not unplugged the widget already.
    ~FakeWidget() { Unplug(); }
    // The notifier is dropped before the descriptors are closed, so it never watches a closed
    // descriptor. Closing both ends makes the program's later writes to the port fail.
    void Unplug() {
        notifier_.reset();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }
    const QString& path() const { return path_; }
    std::vector<UsbProMessage> messages;

  private:
    // Drains everything readable, because one notification may cover several frames or only part
    // of one.
    void Read() {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            for (auto& m : reader_.Feed(QByteArray(buf, static_cast<int>(n)))) {
                // Each parameter request gets the firmware answer, preceded by `junk_` when
                // `junk_` was given.
                if (m.label == kLabelParameters) {
                    const QByteArray answer = junk_ + UsbProFrame(3, QByteArray::fromHex("2C01090128"));
                    (void)!::write(master_, answer.constData(), static_cast<size_t>(answer.size()));
                }
                // The request itself is recorded as well, so tests can check the order of
                // everything that was sent.
                messages.push_back(m);
            }
    }
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QByteArray junk_;
    UsbProReader reader_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// `app` provides the event loop that the socket notifiers and `PumpUntil` rely on, `op` records
// what the operator is told, and `dir` is the scanned folder.
struct UsbFixture : ::testing::Test {
    // A folder laid out like /dev/serial/by-id.
    void Link(const QString& name, const QString& target) {
        ASSERT_TRUE(QFile::link(target, dir.file(name)));
    }
    test::TestApplication app;
    test::ScriptedOperator op;
    test::TempDir dir;
};

// Two widgets are linked, and only the one whose link is found last may be opened and written to.
TEST_F(UsbFixture, TheLastOfTwoInterfacesIsOpenedAndDrivesItsUniverse) {
    FakeWidget first, last;
    Link(QStringLiteral("usb-ENTTEC_DMX_USB_PRO_EN000001-if00-port0"), first.path());
    Link(QStringLiteral("usb-FTDI_FT232R_USB_UART_A9000002-if00-port0"), last.path());
    UsbDmxPro usb(op);
    ASSERT_TRUE(usb.Enumerate(dir.path()));
    // Serial and description both come from the link name: the serial is the part after the last
    // underscore before `-if00`, and the description is the vendor part with its underscores
    // turned into spaces.
    EXPECT_EQ(usb.Serial(), QStringLiteral("A9000002"));
    EXPECT_EQ(usb.Description(), QStringLiteral("FTDI FT232R USB UART"));
    ASSERT_TRUE(usb.Open());
    ASSERT_TRUE(PumpUntil([&] { return usb.Parameters().has_value(); }));
    EXPECT_EQ(usb.Parameters()->firmwareMajor, 1);
    EXPECT_EQ(usb.Parameters()->firmwareMinor, 44);

    DmxUniverse u{};
    u[0] = 255;
    u[512] = 9;
    usb.SendUniverse(u);
    // Three frames in this order: the blank output sent on open, the parameter request, then this
    // universe.
    ASSERT_TRUE(PumpUntil([&] { return last.messages.size() == 3; }));
    EXPECT_EQ(last.messages[0].label, kLabelOutput);  // the initial blank output
    EXPECT_EQ(last.messages[0].data, QByteArray(1, char(0)));
    EXPECT_EQ(last.messages[1].label, kLabelParameters);
    EXPECT_EQ(last.messages[2].label, kLabelOutput);
    // In the output data, channel values start at index 1, so `u[0]` lands at index 1 and `u[512]`
    // at index 513.
    ASSERT_EQ(last.messages[2].data.size(), 514);
    EXPECT_EQ(static_cast<std::uint8_t>(last.messages[2].data[1]), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(last.messages[2].data[513]), 9);
    EXPECT_TRUE(first.messages.empty());
    EXPECT_TRUE(op.messages().empty());
}

// The noise before the answer contains end bytes, start bytes and a zero length; the device must
// skip it, still read the parameters and stay open.
TEST_F(UsbFixture, GarbageFromTheInterfaceIsSkipped) {
    FakeWidget widget(QByteArray::fromHex("E7E77E7E00FF0102"));
    Link(QStringLiteral("usb-ENTTEC_DMX_USB_PRO_EN000001-if00-port0"), widget.path());
    UsbDmxPro usb(op);
    ASSERT_TRUE(usb.Enumerate(dir.path()) && usb.Open());
    EXPECT_TRUE(PumpUntil([&] { return usb.Parameters().has_value(); }));
    EXPECT_TRUE(usb.Opened());
}

// After the widget is unplugged, sending keeps working without errors, and the loss is reported
// exactly once.
TEST_F(UsbFixture, AnInterfaceThatGoesAwayIsToldOnceAndTheShowGoesOn) {
    auto widget = std::make_unique<FakeWidget>();
    Link(QStringLiteral("usb-ENTTEC_DMX_USB_PRO_EN000001-if00-port0"), widget->path());
    UsbDmxPro usb(op);
    ASSERT_TRUE(usb.Enumerate(dir.path()) && usb.Open());
    ASSERT_TRUE(PumpUntil([&] { return usb.Parameters().has_value(); }));
    widget->Unplug();
    DmxUniverse u{};
    // Five sends 10 ms apart, so each one meets the closed port; a single entry in the operator's
    // titles shows that the loss is not repeated.
    for (int i = 0; i < 5; ++i) {
        u[0] = static_cast<std::uint8_t>(i);
        usb.SendUniverse(u);
        test::PumpFor(10);
    }
    ASSERT_TRUE(PumpUntil([&] { return usb.Lost(); }));
    EXPECT_FALSE(usb.Opened());
    ASSERT_EQ(op.titles(), QStringList{QStringLiteral("USB Device")});
    EXPECT_EQ(op.messages()[0].text,
              QStringLiteral("What happened? The connection to the DMX interface went away!\n\r"
                             "Please check it and restart the program."));
}

// Covers an empty folder first, then a link that points at nothing.
TEST_F(UsbFixture, NoInterfaceAndOneThatCannotBeOpened) {
    UsbDmxPro usb(op);
    // No links at all means `Enumerate` fails and tells the operator the interface is missing.
    EXPECT_FALSE(usb.Enumerate(dir.path()));
    EXPECT_EQ(op.titles(), QStringList{QStringLiteral("DMX Interface missing")});
    op.Clear();
    // `Enumerate` needs only the link name, so it succeeds. `Open` follows the link to a missing
    // file, fails, and names the serial in its message.
    Link(QStringLiteral("usb-ENTTEC_DMX_USB_PRO_EN000009-if00-port0"),
         dir.file(QStringLiteral("nothing-here")));
    ASSERT_TRUE(usb.Enumerate(dir.path()));
    EXPECT_FALSE(usb.Open());
    ASSERT_EQ(op.titles(), QStringList{QStringLiteral("USB Device")});
    EXPECT_EQ(op.messages()[0].text,
              QStringLiteral("Failed to open DMX interface Serial #: EN000009 - Check Settings"));
}

}  // namespace
}  // namespace nv
