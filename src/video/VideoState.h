#pragma once
// What the video cues know about each player between events: which rows it plays, was last
// started or paused on, its file, its flags and the pause points of the cue it plays. Shared by
// the cue side (preparation, firing) and the reply side (positions, "done").
//
// Threads: main thread only.
#include <QString>

#include "video/VideoLink.h"

namespace nv::video {

inline constexpr int kNoPausePoint = 99999;

struct VideoPlayerState {
    int playerRow = -1;  // the row of the cue the player plays
    int pauseRow = -1;   // the row selected when it was last paused
    QString file;        // the file of its last prepared cue
    bool idle = true;    // no fade-out running on it
    bool paused = false;
    bool ready = false;  // "open" came back
    int pause1 = kNoPausePoint;
    int pause2 = kNoPausePoint;
    int pause3 = kNoPausePoint;
    int loopEnd = 0;
    bool loop = false;  // LoopMode "1" and Action Play
    QString startText;
    int start = 0;
    bool continues = false;  // the prepared cue continues the running video
    int position = 0;        // last reported position, tenths of a second
    int shownPosition = -1;
    // What the preparation of its cue sent: given again to a player that connects later.
    QString openCommand;
    QString gotoCommand;
    int preparedRow = -1;  // the row whose file was opened on it last
};

struct VideoState {
    VideoPlayerState main;
    VideoPlayerState second;
    VideoPlayerState& Of(Player p) { return p == Player::Main ? main : second; }
    // The file of the last cue a local player was told to play; empty until one was (the trim
    // window's Set Shape works on the picture it shows).
    QString playedFile;

    // The prepared video cue.
    int fadeTimeMs = 0;
    bool autoFade = false;
    int autoFadeLength = 0;
    bool crossFade = false;
    bool cueReady = false;
    // Network cues.
    int netMask = 0;
    int netRow = -1;
    int openAcks = 0;
    int netLoopEnd = 0;
    QString netFile;
};

}  // namespace nv::video
