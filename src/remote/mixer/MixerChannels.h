#pragma once
// What a "Mixer Mute & Control" cue holds once it is read: either free OSC commands for the desk
// (raw mode) or the on/off state of the desk's 32 input channels, with the fixed OSC text that
// switches each channel ('/ch/01/mix/on ,i ' .. '/ch/32/mix/on ,i ', the X32 address layout).
//
// Threads: main thread only (a plain value; a second instance may check cue texts in an editor
// without touching the one the show sends from).
#include <QString>
#include <array>

namespace nv {

class MixerChannels {
  public:
    static constexpr int kChannels = 32;

    MixerChannels();

    // Reads a mixer cue's text against the channel range mixerStart..mixerEnd (mixerEnd 0 or
    // below: no range chosen). Raw mode is cleared first.
    //  - Text that begins with "/" and holds " ," is a list of OSC commands separated by ";":
    //    raw mode is set and nothing else changes.
    //  - Any other text names the channels to switch on. Every channel of the range (clamped to
    //    1..32) is first set to "0"; "none" (any case) leaves it so. Otherwise the items between
    //    "," are "a-b" (channels max(a,1)..min(b,32) on) or a single channel number (on when it
    //    is 1..32). Blanks around items do not matter. With mixerEnd 0 the text is checked but no
    //    channel is touched.
    // Returns false at the first item that is not a whole number or a range of two; the channels
    // switched on by earlier items stay on.
    bool ParseMutes(const QString& text, int mixerStart, int mixerEnd);

    bool RawMode() const { return raw_; }

    // "0", "1", or empty for a channel never set; empty for a channel outside 1..32.
    QString State(int channel) const;
    // The fixed part of the channel's message, e.g. '/ch/05/mix/on ,i '; empty outside 1..32.
    QString Prefix(int channel) const;
    // The whole text for the channel, prefix and state: '/ch/05/mix/on ,i 1'.
    QString ChannelText(int channel) const { return Prefix(channel) + State(channel); }

  private:
    static bool Valid(int channel) { return channel >= 1 && channel <= kChannels; }
    void SetOn(long long from, long long to);

    std::array<QString, kChannels> prefix_;
    std::array<QString, kChannels> state_;
    bool raw_ = false;
};

}  // namespace nv
