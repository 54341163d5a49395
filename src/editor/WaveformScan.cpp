/*
 * Fills one left and one right peak per column from a sound file on a background thread, while the
 * owner reads the columns filled so far. Start stops any earlier scan, resets the peaks and
 * counters, and opens a decoder of its own. The thread then reads the file in steps that end at a
 * column's edge, and it writes each step's loudest sample into the columns that step covers. Stop
 * sets the closing flag and joins the thread, and the destructor calls it.
 */
#include "editor/WaveformScan.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/FfmpegDecoder.h"
#include "support/Log.h"

namespace nv {

namespace {

std::uint16_t ToPeak(float level) {
    // Levels are clamped to 0..1, so full scale gives 32768, which still fits in 16 bits.
    return static_cast<std::uint16_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 32768.0f));
}

}  // namespace

bool WaveformScan::Start(const QString& path, int columns, double secondsPerColumn) {
    // The previous thread writes into left_ and right_, so it must end before they are replaced.
    Stop();
    left_ = Peaks(static_cast<std::size_t>(std::max(columns, 0)));
    right_ = Peaks(static_cast<std::size_t>(std::max(columns, 0)));
    filled_.store(0);
    done_.store(false);
    closing_.store(false);
    // With no columns or no time per column there is nothing to scan: Done at once, and false.
    if (columns <= 0 || !(secondsPerColumn > 0)) {
        done_.store(true);
        return false;
    }
    int error = 0;
    audio::FfmpegDecoder::Options options;
    std::shared_ptr<audio::FfmpegDecoder> decoder =
        audio::FfmpegDecoder::Open(path.toStdString(), options, error);
    if (!decoder) {
        Log(QStringLiteral("Waveform: %1 cannot be decoded (error %2)").arg(path).arg(error));
        done_.store(true);
        return false;
    }
    // The lambda copies the decoder's shared pointer, which keeps it alive for the whole scan; it
    // also uses this, which Stop's join keeps valid.
    thread_ = std::thread([this, decoder, columns, secondsPerColumn] {
        const int rate = decoder->Rate();
        const int channels = std::max(decoder->Channels(), 1);
        // At least one frame per read, even for rates below 50.
        const std::int64_t maxStep = std::max(1, rate / 50);  // 20 ms
        const double framesPerColumn = secondsPerColumn * rate;
        // The small allowance keeps a frame that starts exactly on a column's edge in that column
        // (0.06 / 0.02 is 2.9999... in floating point, which would leave a gap).
        const auto columnOf = [framesPerColumn](std::int64_t frame) {
            return static_cast<std::int64_t>(std::floor(static_cast<double>(frame) / framesPerColumn + 1e-6));
        };
        std::vector<float> buffer(static_cast<std::size_t>(maxStep * channels));
        std::int64_t position = 0;
        while (!closing_.load(std::memory_order_relaxed)) {
            const std::int64_t first = columnOf(position);
            if (first >= columns) break;
            // Up to the next column's edge, so one read never mixes two columns' peaks.
            const auto edge = static_cast<std::int64_t>(std::ceil((first + 1) * framesPerColumn - 1e-6));
            // With 2.5 frames per column from position 0: column 0, edge ceil(2.5) = 3, so frames
            // 0 to 2 are read; the next read starts at frame 3 in column 1.
            const std::int64_t want = std::clamp<std::int64_t>(edge - position, 1, maxStep);
            const std::int64_t got = decoder->Read(buffer.data(), want);
            // At the file's end or on a read error, the scan ends with the columns reached so far.
            if (got <= 0) break;
            float l = 0, r = 0;
            for (std::int64_t i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c) {
                    const float a = std::fabs(buffer[static_cast<std::size_t>(i * channels + c)]);
                    // Even channels count as left and odd channels as right; a mono file fills
                    // both sides.
                    if (channels == 1 || c % 2 == 0) l = std::max(l, a);
                    if (channels == 1 || c % 2 == 1) r = std::max(r, a);
                }
            // A column narrower than a sample takes the sample that covers it.
            const std::int64_t last =
                std::min<std::int64_t>(std::max(first, columnOf(position + got) - 1), columns - 1);
            position += got;
            for (std::int64_t column = first; column <= last; ++column) {
                auto& lp = left_[static_cast<std::size_t>(column)];
                auto& rp = right_[static_cast<std::size_t>(column)];
                lp.store(std::max(lp.load(std::memory_order_relaxed), ToPeak(l)), std::memory_order_relaxed);
                rp.store(std::max(rp.load(std::memory_order_relaxed), ToPeak(r)), std::memory_order_relaxed);
            }
            // The release store pairs with Filled's acquire, so a reader that sees the count also
            // sees these peaks.
            filled_.store(static_cast<int>(last + 1), std::memory_order_release);
        }
        done_.store(true, std::memory_order_release);
    });
    return true;
}

void WaveformScan::Stop() {
    // The thread checks this flag before each read, so the join waits for at most one read.
    closing_.store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace nv
