/*
 * Reads audio CD tracks through libcdio. It parses "TrackNN.cda" names into a drive and a 0-based
 * track, lists drives, counts tracks, and opens a track to stream it as float frames. Open
 * resolves the device, checks that the track is audio and records its first and last sector. Seek
 * and Read then work on a frame position inside that span, reading one raw 588-frame stereo sector
 * per step.
 */
#include "audio/engine/CdDecoder.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <mutex>
#include <regex>

#include "audio/engine/Types.h"

namespace audio {

namespace {
void QuietCdioOnce() {
    static std::once_flag once;
    // libcdio's default log level is lowered to errors once per process, before the first drive is
    // touched.
    std::call_once(once, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });
}
}  // namespace

bool CdDecoder::ParseName(const std::string& name, Location& where) {
    // The pattern takes an optional prefix, then "track", optional spaces, leading zeros, one or
    // two digits and ".cda". For example, "/dev/sr0/Track05.cda" gives prefix "/dev/sr0" and
    // number 5, which becomes track 4. "Track00.cda" gives 0 and is refused.
    static const std::regex pattern(R"(^(.*?)[/\\]?[Tt]rack\s*0*([0-9]{1,2})\.cda$)");
    std::smatch m;
    if (!std::regex_match(name, m, pattern)) return false;
    const int number = std::stoi(m[2].str());
    if (number < 1) return false;
    where.track = number - 1;
    const std::string dir = m[1].str();
    where.device.clear();
    where.drive = 0;
    // Only a /dev/ prefix is kept as the device; its drive index is its place in Drives(), or 0 if
    // it is not listed. Any other prefix leaves the device empty and the drive at 0.
    if (dir.rfind("/dev/", 0) == 0) {
        where.device = dir;
        const auto drives = Drives();
        const auto it = std::find(drives.begin(), drives.end(), dir);
        where.drive = it == drives.end() ? 0 : static_cast<int>(it - drives.begin());
    }
    return true;
}

std::vector<std::string> CdDecoder::Drives() {
    QuietCdioOnce();
    std::vector<std::string> out;
    // libcdio returns a null-terminated list, which is freed with its own function after the names
    // are copied.
    char** list = cdio_get_devices(DRIVER_DEVICE);
    if (!list) return out;
    for (char** p = list; *p; ++p)
        out.emplace_back(*p);
    cdio_free_device_list(list);
    return out;
}

int CdDecoder::TrackCount(int drive, int& error) {
    const auto drives = Drives();
    // The index is checked against the drive list as it is now. The drive is opened only to count
    // tracks and is closed again straight away.
    if (drive < 0 || drive >= static_cast<int>(drives.size())) {
        error = ERROR_DEVICE;
        return -1;
    }
    CdIo_t* cd = cdio_open(drives[drive].c_str(), DRIVER_DEVICE);
    if (!cd) {
        error = ERROR_NOCD;
        return -1;
    }
    const track_t n = cdio_get_num_tracks(cd);
    cdio_destroy(cd);
    if (n == CDIO_INVALID_TRACK || n == 0) {
        error = ERROR_NOCD;
        return -1;
    }
    error = ERROR_OK;
    return n;
}

CdDecoder::~CdDecoder() {
    if (cdio_) cdio_destroy(static_cast<CdIo_t*>(cdio_));
}

std::unique_ptr<CdDecoder> CdDecoder::Open(const Location& where, bool mono, int& error) {
    QuietCdioOnce();
    std::unique_ptr<CdDecoder> d(new CdDecoder());
    d->where_ = where;
    d->mono_ = mono;
    std::string device = where.device;
    // With no device path, the drive index picks from the current list. An index out of range
    // leaves the device empty, which gives ERROR_NOCD.
    if (device.empty()) {
        const auto drives = Drives();
        if (where.drive < static_cast<int>(drives.size())) device = drives[where.drive];
    }
    if (device.empty()) {
        error = ERROR_NOCD;
        return nullptr;
    }
    CdIo_t* cd = cdio_open(device.c_str(), DRIVER_DEVICE);
    if (!cd) {
        error = ERROR_NOCD;
        return nullptr;
    }
    // The handle is stored before the checks that follow, so the destructor closes it on each
    // early return.
    d->cdio_ = cd;
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        error = ERROR_NOCD;
        return nullptr;
    }
    if (where.track < 0 || where.track >= count) {
        error = ERROR_CDTRACK;
        return nullptr;
    }
    // The 0-based track is an offset from the disc's first track number.
    const track_t t = static_cast<track_t>(first + where.track);
    if (cdio_get_track_format(cd, t) != TRACK_FORMAT_AUDIO) {
        error = ERROR_CDTRACK;
        return nullptr;
    }
    d->firstLsn_ = cdio_get_track_lsn(cd, t);
    d->lastLsn_ = cdio_get_track_last_lsn(cd, t);
    if (d->firstLsn_ == CDIO_INVALID_LSN || d->lastLsn_ < d->firstLsn_) {
        error = ERROR_CDTRACK;
        return nullptr;
    }
    // The buffer is sized for one sector of interleaved 16-bit stereo: 588 frames times 2 samples.
    d->sector_.resize(kFramesPerSector * 2);
    error = ERROR_OK;
    return d;
}

bool CdDecoder::Seek(std::int64_t frame) {
    // Seeking to exactly LengthFrames() is allowed and leaves the decoder at the end.
    if (frame < 0 || frame > LengthFrames()) return false;
    position_ = frame;
    return true;
}

std::int64_t CdDecoder::Read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    const std::int64_t length = LengthFrames();
    while (done < frames && position_ < length) {
        // The position maps to a sector and an offset. For example, frame 1000 gives firstLsn_+1
        // at offset 412. A failed sector read ends the loop, and Read returns the frames done so
        // far.
        const long lsn = firstLsn_ + static_cast<long>(position_ / kFramesPerSector);
        const int offset = static_cast<int>(position_ % kFramesPerSector);
        if (cdio_read_audio_sectors(static_cast<CdIo_t*>(cdio_), sector_.data(), lsn, 1) != DRIVER_OP_SUCCESS)
            break;
        // Each step takes the smaller of what is left in the sector and what is left of the
        // request.
        const std::int64_t n = std::min<std::int64_t>(kFramesPerSector - offset, frames - done);
        for (std::int64_t i = 0; i < n; ++i) {
            const float l = sector_[2 * (offset + i)] / 32768.0f;
            const float r = sector_[2 * (offset + i) + 1] / 32768.0f;
            if (mono_) {
                // In mono, left and right are averaged into one sample per frame.
                out[done + i] = 0.5f * (l + r);
            } else {
                out[2 * (done + i)] = l;
                out[2 * (done + i) + 1] = r;
            }
        }
        done += n;
        position_ += n;
    }
    return done;
}

}  // namespace audio
