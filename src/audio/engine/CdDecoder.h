#pragma once
// One audio track of a CD, read with libcdio as 16-bit stereo at 44.1 kHz and handed out as float.
// Tracks are numbered from 0 here (the name "Track01.cda" is track 0); drives are numbered in the order
// libcdio lists them.
//
// Threads: see Decoder. The static helpers open the drive on the calling thread.
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/Decoder.h"

namespace audio {

class CdDecoder : public Decoder {
  public:
    struct Location {
        std::string device;  // drive device path; empty: the system's default drive
        int drive = 0;       // index in the drive list
        int track = 0;       // 0-based
    };
    // Reads "…/TrackNN.cda" (optionally after a device path such as /dev/sr0); false when it names no track.
    static bool ParseName(const std::string& name, Location& where);
    static std::vector<std::string> Drives();
    // Tracks on the disc in the drive, or -1 with `error` set.
    static int TrackCount(int drive, int& error);

    ~CdDecoder() override;
    static std::unique_ptr<CdDecoder> Open(const Location& where, bool mono, int& error);

    int Channels() const override { return mono_ ? 1 : 2; }
    int Rate() const override { return 44100; }
    std::int64_t LengthFrames() const override { return (lastLsn_ - firstLsn_ + 1) * kFramesPerSector; }
    int SourceBits() const override { return 16; }
    bool Seek(std::int64_t frame) override;
    std::int64_t Read(float* out, std::int64_t frames) override;
    const Location& Where() const { return where_; }

  private:
    static constexpr int kFramesPerSector = 588;
    CdDecoder() = default;

    Location where_;
    bool mono_ = false;
    void* cdio_ = nullptr;
    long firstLsn_ = 0;
    long lastLsn_ = -1;
    std::int64_t position_ = 0;
    std::vector<std::int16_t> sector_;
};

}  // namespace audio
