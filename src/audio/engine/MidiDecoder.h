#pragma once
// MIDI files rendered by FluidSynth with a General MIDI soundfont found at run time: the file named by
// the NORVANE_SOUNDFONT environment variable, else the system's GM soundfont (Debian's timgm6mb and
// the other usual places). Stereo float at the engine's rate; the length is the file's playing time plus
// one second for the last notes to ring out.
//
// Threads: see Decoder.
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/Decoder.h"
#include "audio/engine/MidiFile.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace audio {

class MidiDecoder : public Decoder {
  public:
    ~MidiDecoder() override;
    // On failure returns nullptr and sets `error` (ERROR_FILEOPEN, ERROR_FORMAT, or ERROR_NOTAVAIL when no
    // soundfont can be found or loaded).
    static std::unique_ptr<MidiDecoder> Open(const std::string& path, int rate, bool mono, int& error);
    // The soundfont that would be used, empty when there is none.
    static std::string FindSoundFont();

    int Channels() const override { return mono_ ? 1 : 2; }
    int Rate() const override { return rate_; }
    std::int64_t LengthFrames() const override { return length_; }
    int SourceBits() const override { return 0; }
    bool Seek(std::int64_t frame) override;
    std::int64_t Read(float* out, std::int64_t frames) override;

  private:
    MidiDecoder() = default;
    bool StartPlayer(std::int64_t tick);

    std::string path_;
    int rate_ = 44100;
    bool mono_ = false;
    std::vector<float> stereo_;
    MidiFile file_;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_player_t* player_ = nullptr;
};

}  // namespace audio
