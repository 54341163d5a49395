#pragma once
// The level envelope of a sound file for the waveform window: one peak pair (left, right,
// 0..32768) per pixel column, each column the loudest sample of the part of the file it covers.
// The file is read in steps of at most 20 ms that never cross a column's edge, so a short file
// spread over many narrow columns leaves none of them empty. The file is decoded once, by a decoder of its
// own on a thread of its own, while the window already draws what is there; columns not reached yet read 0.
// Nothing here touches the show's streams or the audio engine.
//
// Threads: Start, Stop and the destructor on the owner's thread; the scan thread writes the peaks
// as relaxed atomics, which the owner may read at any time (a column read mid-scan is 0 or whole).
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace nv {

class WaveformScan {
  public:
    WaveformScan() = default;
    ~WaveformScan() { Stop(); }
    WaveformScan(const WaveformScan&) = delete;
    WaveformScan& operator=(const WaveformScan&) = delete;

    // Starts scanning `path` into `columns` columns of `secondsPerColumn` each (less than a
    // sample is fine: such a sample fills every column it covers). False when the file cannot be
    // decoded (nothing is scanned then).
    bool Start(const QString& path, int columns, double secondsPerColumn);
    // Ends the scan at its next step and waits for the thread.
    void Stop();

    int Columns() const { return static_cast<int>(left_.size()); }
    std::uint16_t Left(int column) const { return Peak(left_, column); }
    std::uint16_t Right(int column) const { return Peak(right_, column); }
    // Columns filled so far; equals Columns() (or the file's last column) once Done().
    int Filled() const { return filled_.load(std::memory_order_acquire); }
    bool Done() const { return done_.load(std::memory_order_acquire); }

  private:
    using Peaks = std::vector<std::atomic<std::uint16_t>>;
    static std::uint16_t Peak(const Peaks& p, int column) {
        return column >= 0 && column < static_cast<int>(p.size())
                   ? p[static_cast<std::size_t>(column)].load(std::memory_order_relaxed)
                   : 0;
    }

    Peaks left_, right_;
    std::atomic<int> filled_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

}  // namespace nv
