#pragma once
// The cue editor's fields as the selection loads them: the selected cue in the form the operator
// edits it. The editor dialog shows and edits these; the show reads some back (the start and stop
// times, the line number).
//
// Threads: main thread only.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace nv {

struct CueEditorFields {
    QString Edit1;  // description (name after the cue call)
    QString Edit2;  // file or command
    QString Edit3;  // cue call
    int StartLeft = 0, StartRight = 0, EndLeft = 0, EndRight = 0;
    bool StartLevelsEnabled = true;
    bool slinked = false, elinked = false;
    QString MixTime;
    bool loop = false;
    bool xfade = false;
    QString xfadecue;
    std::array<int, 5> Eq{};
    int Reverb1 = 0, Reverb2 = 0;
    QString fadetime;
    bool autofade = false;
    bool autofadeEnabled = true;
    QString OutTime;
    QString Xvpos, Yvpos, Xvsize, Yvsize;
    bool maskcheck = false;
    QString starttime, Stoptime;
    // Video cues: the cue ends on black, or holds its last image.
    bool EndBlk = true, Endpict = false;
    int vspeed = 100;
    int temponew = 0;  // tempo of a sound cue, percent
    QString temponow;
    bool autoplay = false;
    bool TriggerPlay = false, TriggerTime = false;
    QString Stimecue, Stimespot;
    int autoadv = 0;
    std::optional<std::uint32_t> textColour, backColour;  // 0xRRGGBB
    bool MonoSwitch = true;
    QString TypeComboBox;
    std::array<bool, 4> vport{};
    QString Speakers;
    QString cuekey;
    QString cueaction;
    // Position in the output device list (device number - 1).
    int cardpick = 0;
    bool videoControlsShown = false;
    int LineNumber = 0;
};

}  // namespace nv
