// MIDI files through FluidSynth and the system's General MIDI soundfont.
#include <cstdlib>
#include <fstream>

#include "AudioTestSupport.h"
#include "audio/engine/MidiDecoder.h"

namespace audio::test {
namespace {

// One track at 120 bpm, 480 ticks per quarter: middle C held for `quarters` quarter notes.
void WriteMidi(const std::string& path, int quarters) {
    const int ticks = 480 * quarters;
    std::vector<unsigned char> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us
                                        0x00, 0xC0, 0x00,                          // piano
                                        0x00, 0x90, 60,   100};
    // delta time as a variable-length number
    std::vector<unsigned char> delta;
    // Writes the ticks as a big-endian base-128 number. Each pass puts the next 7 bits in front
    // and sets the high bit on every byte except the last; `first` makes a zero still give one
    // byte. For 1920 ticks: 0x00, then 15 | 0x80, giving 0x8F 0x00.
    for (int v = ticks, first = 1; first || v; first = 0, v >>= 7)
        delta.insert(delta.begin(), static_cast<unsigned char>((v & 0x7F) | (first ? 0 : 0x80)));
    track.insert(track.end(), delta.begin(), delta.end());
    // The note ends after that delta, and the track then closes with no further delay.
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    std::ofstream f(path, std::ios::binary);
    const unsigned char header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
    f.write(reinterpret_cast<const char*>(header), sizeof(header));
    // Only the two low bytes of the big-endian length are filled, so the track must stay below
    // 65536 bytes.
    const unsigned char mtrk[] = {'M',
                                  'T',
                                  'r',
                                  'k',
                                  0,
                                  0,
                                  static_cast<unsigned char>(track.size() >> 8),
                                  static_cast<unsigned char>(track.size() & 0xFF)};
    f.write(reinterpret_cast<const char*>(mtrk), sizeof(mtrk));
    f.write(reinterpret_cast<const char*>(track.data()), static_cast<std::streamsize>(track.size()));
}

class MidiStreamTest : public OfflineEngineTest {};

TEST_F(MidiStreamTest, PlaysTheFileForItsLengthPlusTheRingOut) {
    if (MidiDecoder::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    const std::string path = dir.File("c.mid");
    WriteMidi(path, 4);  // two seconds at 120 bpm
    // The MIDI-specific creator and the generic file creator must both recognise the file and give
    // the same length and sound.
    for (auto create :
         {+[](const char* p) { return MIDI_StreamCreateFile(0, p, 0, 0, STREAM_DECODE | SAMPLE_FLOAT, 0); },
          +[](const char* p) { return StreamCreateFile(0, p, 0, 0, STREAM_DECODE | SAMPLE_FLOAT); }}) {
        const HSTREAM s = create(path.c_str());
        ASSERT_NE(s, 0u) << ErrorGetCode();
        // Four quarters at 120 bpm last two seconds; the expected three adds one second of
        // ring-out after the last note.
        EXPECT_NEAR(ChannelBytes2Seconds(s, ChannelGetLength(s, POS_BYTE)), 3.0, 0.001);
        std::vector<float> out(2 * kRate);
        // 2 * kRate floats are one second of stereo frames at four bytes each, and the whole
        // second must decode.
        ASSERT_EQ(ChannelGetData(s, out.data(), static_cast<DWORD>(out.size() * 4)), out.size() * 4);
        // The measure starts kRate / 2 floats in, which is a quarter second of stereo frames,
        // where the held note still sounds.
        EXPECT_GT(Rms(out.data() + kRate / 2, kRate), 0.001);  // the note sounds
        StreamFree(s);
    }
}

TEST_F(MidiStreamTest, RefusesFilesThatAreNotMidiAndAMissingSoundfont) {
    const std::string bad = dir.File("bad.mid");
    // The file begins with the right tag but holds no valid header, so it must fail on format
    // rather than on opening.
    std::ofstream(bad) << "MThd but not really a MIDI file";
    EXPECT_EQ(MIDI_StreamCreateFile(0, bad.c_str(), 0, 0, STREAM_DECODE, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FORMAT);
    EXPECT_EQ(MIDI_StreamCreateFile(0, dir.File("none.mid").c_str(), 0, 0, STREAM_DECODE, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEOPEN);
    const std::string good = dir.File("good.mid");
    WriteMidi(good, 1);
    // Points the soundfont lookup at a file that does not exist; it is cleared afterwards so later
    // tests in the process are not affected.
    setenv("NORVANE_SOUNDFONT", dir.File("missing.sf2").c_str(), 1);
    EXPECT_EQ(MIDI_StreamCreateFile(0, good.c_str(), 0, 0, STREAM_DECODE, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    unsetenv("NORVANE_SOUNDFONT");
}

}  // namespace
}  // namespace audio::test
