/*
 * Parses "LTC hh:mm:ss:ff [rate]" texts into a start label and renders linear timecode from it as
 * float samples with libltc, one code frame at a time. Open builds the encoder and counts the code
 * frames left before the label would pass 24 hours. Seek picks the code frame that covers a sample
 * position and encodes it; Read copies from that frame's buffer and encodes the next when it runs
 * dry, stopping at the end of the day. Code frame k begins at sample round(k * rate / fps), which
 * keeps frames on the sample clock.
 */
#include "audio/engine/LtcGenerator.h"

#include <ltc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace audio {
namespace {

// Frame counts of labels, as SMPTE counts them (drop frame skips labels 0 and 1 of every minute
// but each tenth).
std::int64_t LabelFrames(int h, int m, int s, int f, int fps, bool drop) {
    const std::int64_t minutes = h * 60 + m;
    std::int64_t n = (minutes * 60 + s) * fps + f;
    // Example, drop frame: 00:01:00;02 gives (60 * 30 + 2) - 2 * (1 - 0) = 1800, since labels ;00
    // and ;01 of minute one do not exist.
    if (drop) n -= 2 * (minutes - minutes / 10);
    return n;
}

void LabelOf(std::int64_t n, int fps, bool drop, SMPTETimecode& t) {
    if (drop) {
        // Inverse of LabelFrames: a ten-minute period holds 18000 - 9 * 2 = 17982 counts and gets
        // 18 skipped labels back; inside it, past the first minute of 1800 counts, each 1798-count
        // minute gets 2 back. Example: 1800 gives rest 1800, adds 2 * (1798 / 1798) = 2, so 1802
        // reads 00:01:00;02.
        const std::int64_t tens = n / 17982;
        const std::int64_t rest = n % 17982;
        n += 18 * tens;
        if (rest >= 2) n += 2 * ((rest - 2) / 1798);
    }
    t.frame = static_cast<unsigned char>(n % fps);
    const std::int64_t s = n / fps;
    t.secs = static_cast<unsigned char>(s % 60);
    t.mins = static_cast<unsigned char>((s / 60) % 60);
    t.hours = static_cast<unsigned char>((s / 3600) % 24);
}

}  // namespace

bool IsLtcText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // Needs whitespace right after "LTC", so "LTC" alone or "LTCX" is not timecode text.
    return text.size() >= i + 4 && std::toupper(static_cast<unsigned char>(text[i])) == 'L' &&
           std::toupper(static_cast<unsigned char>(text[i + 1])) == 'T' &&
           std::toupper(static_cast<unsigned char>(text[i + 2])) == 'C' &&
           std::isspace(static_cast<unsigned char>(text[i + 3]));
}

std::optional<LtcStart> ParseLtcText(const std::string& text) {
    if (!IsLtcText(text)) return std::nullopt;
    LtcStart s;
    char sep = 0;
    char rate[16] = {};
    int used = 0;
    // IsLtcText allows only blanks before "LTC", so the first C found is the one in LTC.
    const char* p = text.c_str() + text.find_first_of("Cc") + 1;
    // n counts assigned fields: 5 without a rate token, 6 with one; used is the offset past the
    // rate and the blanks after it.
    const int n = std::sscanf(p, " %2d:%2d:%2d%c%2d %15s %n", &s.hours, &s.minutes, &s.seconds, &sep, &s.frames, rate, &used);
    if (n < 5 || (sep != ':' && sep != ';' && sep != '.')) return std::nullopt;
    std::string r(rate);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (r.empty()) {
        // Without a rate, a ';' separator means 29.97 drop frame and ':' or '.' means 25.
        s.fps = sep == ';' ? 30 : 25;
        s.dropFrame = sep == ';';
    } else if (r == "24" || r == "25" || r == "30") {
        s.fps = std::stoi(r);
    } else if (r == "29.97" || r == "29.97df") {
        s.fps = 30;
        s.dropFrame = true;
    } else {
        return std::nullopt;
    }
    // Nothing but blanks may follow.
    if (n == 6) {
        const char* rest = p + used;
        while (*rest)
            if (!std::isspace(static_cast<unsigned char>(*rest++))) return std::nullopt;
    }
    if (s.hours > 23 || s.minutes > 59 || s.seconds > 59 || s.frames >= s.fps || s.hours < 0 || s.minutes < 0 ||
        s.seconds < 0 || s.frames < 0)
        return std::nullopt;
    // Drop frame has no labels 00 and 01 at second 0 of minutes not divisible by ten, so
    // 00:01:00;01 is rejected.
    if (s.dropFrame && s.seconds == 0 && s.frames < 2 && s.minutes % 10 != 0) return std::nullopt;
    return s;
}

std::unique_ptr<LtcGenerator> LtcGenerator::Open(const LtcStart& start, int rate) {
    std::unique_ptr<LtcGenerator> g(new LtcGenerator);
    g->start_ = start;
    g->rate_ = rate;
    // The encoder runs at the true 30000/1001 rate for drop frame, while labels still count 30 per
    // second.
    g->fps_ = start.dropFrame ? 30000.0 / 1001.0 : start.fps;
    // 25 fps takes the 625/50 standard, 24 the film one, and 30 or 29.97 the 525/60 one.
    const LTC_TV_STANDARD standard = start.fps == 25   ? LTC_TV_625_50
                                     : start.fps == 24 ? LTC_TV_FILM_24
                                                       : LTC_TV_525_60;
    g->encoder_ = ltc_encoder_create(rate, g->fps_, standard, LTC_BGF_DONT_TOUCH);
    if (!g->encoder_) return nullptr;
    ltc_encoder_set_volume(g->encoder_, kLevelDbfs);
    g->startLabel_ = LabelFrames(start.hours, start.minutes, start.seconds, start.frames, start.fps, start.dropFrame);
    // A drop-frame day is 144 ten-minute periods of 17982 counts. Example: a start of 23:59:59:00
    // at 25 fps is label 2159975, leaving 25 code frames, so at 48000 Hz length_ is 48000 samples.
    const std::int64_t day = start.dropFrame ? 144 * 17982 : std::int64_t{86400} * start.fps;
    g->codeFrames_ = day - g->startLabel_;
    g->length_ = g->SampleOfCodeFrame(g->codeFrames_);
    g->Seek(0);
    return g;
}

LtcGenerator::~LtcGenerator() {
    if (encoder_) ltc_encoder_free(encoder_);
}

std::int64_t LtcGenerator::SampleOfCodeFrame(std::int64_t k) const {
    // Rounding each start on its own keeps errors from piling up: at 48000 Hz and 30000/1001 fps,
    // frame 1 starts at sample 1602 (1601.6 rounded).
    return static_cast<std::int64_t>(std::llround(static_cast<double>(k) * rate_ / fps_));
}

void LtcGenerator::Encode(std::int64_t k) {
    SMPTETimecode t{};
    std::snprintf(t.timezone, sizeof t.timezone, "+0000");
    LabelOf(startLabel_ + k, start_.fps, start_.dropFrame, t);
    ltc_encoder_set_timecode(encoder_, &t);
    LTCFrame f;
    ltc_encoder_get_frame(encoder_, &f);
    f.dfbit = start_.dropFrame ? 1 : 0;
    ltc_encoder_set_frame(encoder_, &f);
    ltc_encoder_encode_frame(encoder_);
    ltcsnd_sample_t* buf = nullptr;
    // libltc's samples are unsigned bytes centred on 128, mapped below to about -1..1.
    const int n = ltc_encoder_get_bufferptr(encoder_, &buf, 1);
    // The frame fills exactly the samples from its start to the next one's, so the code stays on
    // the sample clock whatever libltc's rounding did.
    const std::int64_t want = SampleOfCodeFrame(k + 1) - SampleOfCodeFrame(k);
    frame_.assign(static_cast<std::size_t>(std::max<std::int64_t>(want, 0)), 0.0f);
    for (std::int64_t i = 0; i < want; ++i) {
        // A short libltc buffer is padded by repeating its last sample and a long one is cut; no
        // buffer at all gives silence.
        const int src = n > 0 ? static_cast<int>(std::min<std::int64_t>(i, n - 1)) : 0;
        frame_[static_cast<std::size_t>(i)] = n > 0 ? (static_cast<int>(buf[src]) - 128) / 127.0f : 0.0f;
    }
    framePos_ = 0;
    next_ = k + 1;
}

bool LtcGenerator::Seek(std::int64_t frame) {
    if (frame < 0 || frame > length_) return false;
    // After rounding, the floor estimate can be off by one either way, so the two loops settle on
    // the k whose sample range contains frame.
    std::int64_t k = static_cast<std::int64_t>(std::floor(static_cast<double>(frame) * fps_ / rate_));
    while (k > 0 && SampleOfCodeFrame(k) > frame)
        --k;
    while (SampleOfCodeFrame(k + 1) <= frame)
        ++k;
    ltc_encoder_reset(encoder_);
    position_ = frame;
    // At the very end (frame == length_) nothing is left to encode, so Read returns 0.
    if (k >= codeFrames_) {
        frame_.clear();
        framePos_ = 0;
        next_ = codeFrames_;
        return true;
    }
    Encode(k);
    // Skips into the frame by the samples that lie before the seek position.
    framePos_ = static_cast<std::size_t>(frame - SampleOfCodeFrame(k));
    return true;
}

std::int64_t LtcGenerator::Read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames) {
        if (framePos_ >= frame_.size()) {
            // At the end of the day Read returns fewer frames than asked.
            if (next_ >= codeFrames_) break;
            Encode(next_);
            continue;
        }
        const std::int64_t n = std::min<std::int64_t>(frames - done, static_cast<std::int64_t>(frame_.size() - framePos_));
        std::copy(frame_.begin() + static_cast<std::ptrdiff_t>(framePos_),
                  frame_.begin() + static_cast<std::ptrdiff_t>(framePos_ + n), out + done);
        framePos_ += static_cast<std::size_t>(n);
        done += n;
    }
    position_ += done;
    return done;
}

}  // namespace audio
