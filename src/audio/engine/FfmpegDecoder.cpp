/*
 * Decodes a file or network stream through FFmpeg into interleaved float frames at the output
 * rate. OpenInternal opens the demuxer and codec, builds the resampler, settles the length from
 * the cache, a scan or the header, and decodes once to prove the source yields sound. DecodeMore
 * pulls packets through codec and resampler into pending_, a frame buffer read from pendingStart_.
 * Read hands frames out of it, dropping discard_ frames first and down-mixing for mono. Seek
 * resets all decode state and sets discard_ so reading resumes at the exact frame asked.
 */
#include "audio/engine/FfmpegDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/engine/LengthCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/engine/Types.h"

namespace audio {
namespace {

// Runs once per process: it silences FFmpeg's logging and sets up its network layer before any URL
// is opened.
void QuietFfmpegOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        avformat_network_init();
    });
}

// Relies on FFmpeg's codec ID enumeration listing the PCM codecs in one run that ends where the
// ADPCM ones begin.
bool IsPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

}  // namespace

FfmpegDecoder::~FfmpegDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    if (format_) avformat_close_input(&format_);
}

// error is set on every path; on failure the partly built decoder is destroyed here, so callers
// never get one that did not fully open.
std::unique_ptr<FfmpegDecoder> FfmpegDecoder::Open(const std::string& name, const Options& options,
                                                   int& error) {
    QuietFfmpegOnce();
    std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder());
    d->options_ = options;
    error = d->OpenInternal(name);
    if (error != ERROR_OK) return nullptr;
    return d;
}

int FfmpegDecoder::OpenInternal(const std::string& name) {
    name_ = name;
    AVDictionary* opts = nullptr;
    // The timeout goes in as microseconds under both option names, so 5000 ms becomes "5000000".
    if (options_.network) {
        const std::string us = std::to_string(static_cast<long long>(options_.timeoutMs) * 1000);
        av_dict_set(&opts, "rw_timeout", us.c_str(), 0);
        av_dict_set(&opts, "timeout", us.c_str(), 0);
    }
    int r = avformat_open_input(&format_, name.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    // A failed open leaves nothing to close, so format_ is cleared; for a URL, a timeout is told
    // apart from every other failure.
    if (r < 0) {
        format_ = nullptr;
        if (options_.network) return r == AVERROR(ETIMEDOUT) ? ERROR_TIMEOUT : ERROR_FILEOPEN;
        // A file that can be read but whose format nobody recognises is a format error, not an open error.
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) return ERROR_FILEOPEN;
        std::fclose(f);
        return ERROR_FORMAT;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) return ERROR_FORMAT;
    const AVCodec* codec = nullptr;
    // A decoder that cannot be found is a codec error; no usable audio stream at all is a format
    // error.
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex_ == AVERROR_DECODER_NOT_FOUND) return ERROR_CODEC;
    if (streamIndex_ < 0 || !codec) return ERROR_FORMAT;
    AVStream* st = format_->streams[streamIndex_];
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) return ERROR_MEM;
    if (avcodec_parameters_to_context(codec_, st->codecpar) < 0) return ERROR_FORMAT;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return ERROR_CODEC;
    sourceChannels_ = codec_->ch_layout.nb_channels;
    if (sourceChannels_ <= 0 || sourceChannels_ > 32 || codec_->sample_rate <= 0) return ERROR_FORMAT;
    outChannels_ = options_.mono ? 1 : sourceChannels_;
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(st->codecpar->format);
    // Bit depth as far as it is known: unsigned 8-bit gives 8, then the stream's raw sample bits,
    // then for PCM the sample size (signed 16-bit: 2 × 8 = 16). Anything else leaves 0.
    if (fmt == AV_SAMPLE_FMT_U8 || fmt == AV_SAMPLE_FMT_U8P) {
        sourceBits_ = 8;
    } else if (st->codecpar->bits_per_raw_sample > 0) {
        sourceBits_ = st->codecpar->bits_per_raw_sample;
    } else if (IsPcm(st->codecpar->codec_id)) {
        sourceBits_ = av_get_bytes_per_sample(fmt) * 8;
    }
    // Local files count as seekable; a URL only when its I/O layer reports ordinary seeking.
    seekable_ = !options_.network || (format_->pb && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL));
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return ERROR_MEM;
    if (!SetupResampler()) return ERROR_FORMAT;

    // Exact lengths are counted only on seekable sources and cached only for files, keyed by name
    // and output rate, so a count made at one rate is not reused at another.
    if (options_.prescan && seekable_) {
        const bool cacheable = options_.lengths && !options_.network;
        const auto known = cacheable ? options_.lengths->Find(name_, options_.outRate) : std::nullopt;
        lengthFrames_ = known ? *known : ScanLength();
        if (cacheable && !known) options_.lengths->Store(name_, options_.outRate, lengthFrames_);
    } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        lengthFrames_ = av_rescale_q(st->duration, st->time_base, AVRational{1, options_.outRate});
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        lengthFrames_ = av_rescale(format_->duration, options_.outRate, AV_TIME_BASE);
    }
    // A source that yields no sound at all (empty, corrupt, or text under an audio name) is refused.
    if (!DecodeMore()) return ERROR_FORMAT;
    if (lengthFrames_ == 0) return ERROR_FORMAT;
    return ERROR_OK;
}

std::string FfmpegDecoder::FormatName() const {
    return format_ && format_->iformat && format_->iformat->name ? format_->iformat->name : "";
}

std::string FfmpegDecoder::CodecName() const {
    return codec_ && codec_->codec ? codec_->codec->name : "";
}

// Rebuilt on each Seek, so samples held by the old resampler never leak past the new position.
// Input and output share one channel layout: only the sample format (to packed float) and the rate
// change, and mono mixing is left to Read. A layout without a channel order gets the default for
// its channel count.
bool FfmpegDecoder::SetupResampler() {
    swr_free(&swr_);
    AVChannelLayout in{};
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, sourceChannels_);
    else
        av_channel_layout_copy(&in, &codec_->ch_layout);
    const int r = swr_alloc_set_opts2(&swr_, &in, AV_SAMPLE_FMT_FLT, options_.outRate, &in,
                                      codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    return r >= 0 && swr_init(swr_) >= 0;
}

// Returns output frames, or -1 when neither the scan nor the header duration gives a length.
std::int64_t FfmpegDecoder::ScanLength() {
    AVStream* st = format_->streams[streamIndex_];
    const auto fromDuration = [&]() -> std::int64_t {
        if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) return -1;
        return av_rescale_q(st->duration, st->time_base, AVRational{1, options_.outRate});
    };
    // PCM lengths follow from the data size, and a FLAC header counts its samples exactly: no scan.
    const bool exactHeader = IsPcm(st->codecpar->codec_id) || st->codecpar->codec_id == AV_CODEC_ID_FLAC;
    if (exactHeader && fromDuration() > 0) return fromDuration();
    // Sum the packet durations of a second demuxer over the same file: exact for the container's framing,
    // nothing decoded, and the playing demuxer stays at the start (some formats cannot seek back reliably,
    // damaged ones least of all).
    AVFormatContext* scan = nullptr;
    if (avformat_open_input(&scan, name_.c_str(), nullptr, nullptr) < 0) return fromDuration();
    std::int64_t total = 0;
    bool any = false;
    if (avformat_find_stream_info(scan, nullptr) >= 0 && streamIndex_ < static_cast<int>(scan->nb_streams)) {
        AVPacket* pkt = av_packet_alloc();
        while (pkt && av_read_frame(scan, pkt) >= 0) {
            if (pkt->stream_index == streamIndex_ && pkt->duration > 0) {
                total += pkt->duration;
                any = true;
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    const AVRational tb = streamIndex_ < static_cast<int>(scan->nb_streams)
                              ? scan->streams[streamIndex_]->time_base
                              : st->time_base;
    avformat_close_input(&scan);
    if (!any) return fromDuration();
    // Packet durations summed in the stream time base become output frames, less encoder padding
    // counted in codec samples: 2112 samples of padding at 44100 Hz remove 2299 frames at 48000
    // Hz. The result never goes below 0.
    std::int64_t frames = av_rescale_q(total, tb, AVRational{1, options_.outRate});
    const std::int64_t pad = st->codecpar->initial_padding + st->codecpar->trailing_padding;
    if (pad > 0 && codec_->sample_rate > 0) frames -= av_rescale(pad, options_.outRate, codec_->sample_rate);
    return std::max<std::int64_t>(frames, 0);
}

// swr_get_out_samples bounds this call's output, including samples the resampler still holds; a
// null frame flushes those at the end of the stream. convert_ is sized in source channels because
// the layout is kept.
void FfmpegDecoder::AppendConverted(const AVFrame* frame) {
    const int maxOut = swr_get_out_samples(swr_, frame ? frame->nb_samples : 0);
    if (maxOut <= 0) return;
    convert_.resize(static_cast<std::size_t>(maxOut) * sourceChannels_);
    auto* outp = reinterpret_cast<std::uint8_t*>(convert_.data());
    const int n = frame
                      ? swr_convert(swr_, &outp, maxOut,
                                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples)
                      : swr_convert(swr_, &outp, maxOut, nullptr, 0);
    if (n <= 0) return;
    // The consumed front of pending_ is erased before appending, so the buffer holds only unread
    // frames; pendingStart_ counts frames, hence the multiply by channels.
    if (pendingStart_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + pendingStart_ * sourceChannels_);
        pendingStart_ = 0;
    }
    pending_.insert(pending_.end(), convert_.begin(),
                    convert_.begin() + static_cast<std::size_t>(n) * sourceChannels_);
}

// Returns true once at least one new unread frame is in pending_; a frame that converts to nothing
// just loops on. At the codec's end the resampler is flushed once, and every later call returns
// false.
bool FfmpegDecoder::DecodeMore() {
    const std::size_t before = pending_.size() / sourceChannels_ - pendingStart_;
    for (;;) {
        int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            AppendConverted(frame_);
            av_frame_unref(frame_);
            if (pending_.size() / sourceChannels_ - pendingStart_ > before) return true;
            continue;
        }
        if (r == AVERROR_EOF) {
            if (!flushed_) {
                flushed_ = true;
                AppendConverted(nullptr);
                if (pending_.size() / sourceChannels_ - pendingStart_ > before) return true;
            }
            return false;
        }
        // EAGAIN means the codec wants input. A failed read ends input for good: the null packet
        // starts the codec draining, and inputEnded_ keeps the demuxer from being read again until
        // a Seek.
        if (r != AVERROR(EAGAIN)) return false;
        if (inputEnded_) {
            // Drain already requested and the decoder still wants input: nothing more will come.
            return false;
        }
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            inputEnded_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_)
            avcodec_send_packet(codec_, packet_);  // a bad packet is skipped
        av_packet_unref(packet_);
    }
}

// Output frames become stream time plus start time: frame 48000 at 48000 Hz in a 1/90000 time base
// from start 0 gives 90000. BACKWARD lands at or before it. If that fails, the stream start is
// tried, and the gap is dropped later through discard_.
bool FfmpegDecoder::Seek(std::int64_t frame) {
    if (!seekable_ || frame < 0) return false;
    AVStream* st = format_->streams[streamIndex_];
    const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const std::int64_t ts = start + av_rescale_q(frame, AVRational{1, options_.outRate}, st->time_base);
    if (av_seek_frame(format_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, streamIndex_, start, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(codec_);
    if (!SetupResampler()) return false;
    pending_.clear();
    pendingStart_ = 0;
    inputEnded_ = false;
    flushed_ = false;
    position_ = 0;
    discard_ = 0;
    if (frame == 0) return true;
    // Find where the demuxer landed from the first decoded frame's time stamp, then drop up to the target.
    std::int64_t landed = -1;
    for (;;) {
        int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            // A frame without a time stamp is taken as landing exactly on the target.
            const std::int64_t pts = frame_->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE)
                landed = av_rescale_q(pts - start, st->time_base, AVRational{1, options_.outRate});
            else
                landed = frame;
            AppendConverted(frame_);
            av_frame_unref(frame_);
            break;
        }
        if (r != AVERROR(EAGAIN)) break;
        if (av_read_frame(format_, packet_) < 0) {
            inputEnded_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == streamIndex_) avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
    // No frame could be decoded: false, with the decode state already reset.
    if (landed < 0) return false;
    if (landed > frame) landed = frame;  // the demuxer overshot by less than a packet; accept
    position_ = landed;
    // Target 48000, landed 47000: position_ is 47000 and Read drops 1000 frames before handing any
    // out.
    discard_ = frame - landed;
    return true;
}

// Returns how many frames were written, fewer than asked only when DecodeMore finds the end;
// pending discards go first, each one advancing position_.
std::int64_t FfmpegDecoder::Read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames) {
        std::size_t avail = pending_.size() / sourceChannels_ - pendingStart_;
        if (avail == 0) {
            if (!DecodeMore()) break;
            continue;
        }
        if (discard_ > 0) {
            const std::size_t drop = static_cast<std::size_t>(std::min<std::int64_t>(discard_, avail));
            pendingStart_ += drop;
            discard_ -= drop;
            position_ += drop;
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(frames - done, avail));
        const float* src = pending_.data() + pendingStart_ * sourceChannels_;
        float* dst = out + done * outChannels_;
        if (outChannels_ == sourceChannels_) {
            std::memcpy(dst, src, n * sourceChannels_ * sizeof(float));
        } else {
            const float scale = 1.0f / sourceChannels_;
            for (std::size_t i = 0; i < n; ++i) {
                float sum = 0;
                for (int c = 0; c < sourceChannels_; ++c)
                    sum += src[i * sourceChannels_ + c];
                dst[i] = sum * scale;
            }
        }
        pendingStart_ += n;
        position_ += n;
        done += n;
    }
    return done;
}

}  // namespace audio
