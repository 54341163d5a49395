#pragma once
// The program settings the cue editor's save reads.
namespace nv {

struct EditorSettings {
    bool autoColor = false;   // lime text for cues that fire by themselves, orange-ish for delays
    bool addControl = false;  // a new cue gets a fade-out control cue after it
    bool reminder = true;     // warn about cues that act on the one just saved
};

}  // namespace nv
