#pragma once
// The status picture a cue row shows beside its hot key label: what the cue does by itself
// (advances, cross-fades, plays automatically, waits, fires from a time line, pre-loads).
#include "cuelist/CueTable.h"

namespace nv {

// The run modes of the main window.
enum class RunMode : int {
    Build = 0,
    Theatre = 1,
    NumPad = 2,
    BuildStatic = 3,
    Laptop = 4,
    LaptopTheater = 5
};

// Modes that hide the line-number column and the cue list group box.
inline bool HidesLineNumbers(int mode) {
    return mode == int(RunMode::Theatre) || mode == int(RunMode::LaptopTheater);
}

// Picture index 0..9 for the row, or -1 for none. Later conditions win over earlier ones.
int StatusPictureOf(const CueTable& table, int row, int runMode);

}  // namespace nv
