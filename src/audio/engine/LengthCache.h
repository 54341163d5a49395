#pragma once
// Exact lengths of files already counted, so that preparing the same sound again (after Stop All,
// a rewind, every automatic re-preparation of a show) does not read the whole file once more. An
// entry holds only while the file keeps its size and modification time.
//
// Threads: any; a mutex guards the table. Bounded: the table is emptied when it is full.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace audio {

class LengthCache {
  public:
    static constexpr std::size_t kMaxEntries = 4096;

    // Length in frames at `rate` of the file `path`, when it was counted and has not changed since.
    std::optional<std::int64_t> Find(const std::string& path, int rate) const;
    void Store(const std::string& path, int rate, std::int64_t frames);

  private:
    struct Entry {
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        std::int64_t frames = 0;
    };
    static bool Stamp(const std::string& path, std::uintmax_t& size, std::int64_t& modified);
    static std::string Key(const std::string& path, int rate) { return std::to_string(rate) + '|' + path; }

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace audio
