/*
 * Remembers frame counts of files per sample rate behind a mutex, keyed by rate and path. Find and
 * Store both stamp the file with its size and last-write tick count first, and an entry counts
 * only while both still match.
 */
#include "audio/engine/LengthCache.h"

#include <filesystem>
#include <system_error>

namespace audio {

bool LengthCache::Stamp(const std::string& path, std::uintmax_t& size, std::int64_t& modified) {
    std::error_code ec;
    // Any filesystem error makes the stamp fail, so Find misses and Store keeps nothing.
    size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    modified = time.time_since_epoch().count();
    return true;
}

std::optional<std::int64_t> LengthCache::Find(const std::string& path, int rate) const {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    if (!Stamp(path, size, modified)) return std::nullopt;
    // The stamp is taken before locking, so no filesystem call holds the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(Key(path, rate));
    if (it == entries_.end() || it->second.size != size || it->second.modified != modified)
        return std::nullopt;
    return it->second.frames;
}

void LengthCache::Store(const std::string& path, int rate, std::int64_t frames) {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    if (frames <= 0 || !Stamp(path, size, modified)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A full table is emptied whole rather than evicting one entry.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_[Key(path, rate)] = {size, modified, frames};
}

}  // namespace audio
