#pragma once
// Files and internet streams of every format FFmpeg reads, converted to float at the engine's rate.
//
// Threads: see Decoder. Open() may block on network I/O (bounded by the timeout given).
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/Decoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace audio {

class LengthCache;

class FfmpegDecoder : public Decoder {
  public:
    struct Options {
        int outRate = 44100;
        bool mono = false;               // down-mix to one channel (mean of all channels)
        bool prescan = false;            // count the exact length by reading the whole file once
        bool network = false;            // the name is a URL
        int timeoutMs = 5000;            // network open/read timeout
        LengthCache* lengths = nullptr;  // lengths counted before (prescan of files only)
    };

    ~FfmpegDecoder() override;
    // Opens the file or address; on failure returns nullptr and sets `error` to an ERROR_* code.
    static std::unique_ptr<FfmpegDecoder> Open(const std::string& name, const Options& options, int& error);

    int Channels() const override { return outChannels_; }
    int Rate() const override { return options_.outRate; }
    std::int64_t LengthFrames() const override { return lengthFrames_; }
    int SourceBits() const override { return sourceBits_; }
    bool CanSeek() const override { return seekable_; }
    bool Seek(std::int64_t frame) override;
    std::int64_t Read(float* out, std::int64_t frames) override;
    // The demuxer's short name ("mov,mp4,m4a,3gp,3g2,mj2", "wav", ...) and the codec's ("aac", "alac", ...).
    std::string FormatName() const;
    std::string CodecName() const;

  private:
    FfmpegDecoder() = default;
    int OpenInternal(const std::string& name);
    bool SetupResampler();
    // Decodes the next packet(s) into pending_; false at the end of the stream.
    bool DecodeMore();
    void AppendConverted(const AVFrame* frame);
    std::int64_t ScanLength();

    Options options_;
    std::string name_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int streamIndex_ = -1;
    int sourceChannels_ = 0;
    int outChannels_ = 0;
    int sourceBits_ = 0;
    bool seekable_ = true;
    bool inputEnded_ = false;
    bool flushed_ = false;
    std::int64_t lengthFrames_ = -1;
    std::int64_t position_ = 0;     // frame index of the first frame in pending_
    std::int64_t discard_ = 0;      // frames still to drop after a seek
    std::vector<float> pending_;    // converted frames not yet handed out (source channel count)
    std::size_t pendingStart_ = 0;  // in frames
    std::vector<float> convert_;
};

}  // namespace audio
