#pragma once
// The cue table: every cue of the open show as one row of 44 text cells, addressed column first
// (table[col][row]); row 0 is cue line 1. It is the single in-memory source of truth for cue
// settings and is only ever refilled from the cue file, never edited cell by cell.
//
// Threads: main thread only.
#include <QString>
#include <array>
#include <vector>

namespace nv {

// Columns 0..2 exist but are never used; the grid shows line number, colour strip and name there.
namespace CueCol {
enum Column : int {
    File = 3,
    StartLeft = 4,
    StartRight = 5,
    EndLeft = 6,
    EndRight = 7,
    MixTime = 8,
    LoopMode = 9,
    Eq1 = 10,
    Eq2 = 11,
    Eq3 = 12,
    Eq4 = 13,
    Eq5 = 14,
    Reverb1 = 15,
    Reverb2 = 16,
    AutoFade = 17,
    Kind = 18,
    AutoAdvance = 19,
    AutoPlay = 20,
    TextColor = 21,
    BackColor = 22,
    PowerCommand = 23,
    Speakers = 24,
    HotKey = 25,
    Device = 26,
    Action = 27,
    Stereo = 28,
    CrossFade = 29,
    NetPorts = 30,
    OutTime = 31,
    VideoX = 32,
    VideoY = 33,
    VideoWidth = 34,
    VideoHeight = 35,
    TimeLine = 36,
    TimeLineCue = 37,
    TimeLineSpot = 38,
    StartTime = 39,
    StopTime = 40,
    Speed = 41,
    CrossFadeCue = 42,
    Mask = 43,
};
}  // namespace CueCol

inline constexpr int kCueColumns = 44;

class CueTable {
  public:
    using Column = std::vector<QString>;

    Column& operator[](int col) { return columns_[col]; }
    const Column& operator[](int col) const { return columns_[col]; }

    int RowCount() const { return static_cast<int>(columns_[0].size()); }

    // Every cell of the new size is empty.
    void Reset(int rows) {
        for (auto& c : columns_)
            c.assign(rows, QString());
    }

  private:
    std::array<Column, kCueColumns> columns_;
};

}  // namespace nv
