#pragma once
// One command of the video link, as read from a record norvane sent.
#include <QString>

namespace vidorra {

// Where a picture goes, in percent of the output window. The link sends them as
// top|left|height|width.
struct PlayerGeometry {
    int top = 0;
    int left = 0;
    int height = 100;
    int width = 100;
    friend bool operator==(const PlayerGeometry&, const PlayerGeometry&) = default;
};

struct PlayerCommand {
    enum class Kind {
        Open,    // text: file to load; "open" is replied when it is ready
        XOpen,   // text: file to load for a cross-fade
        Goto,    // number: position in tenths of a second
        Bright,  // number: brightness 0..100
        Volume,  // number: sound level 0..100
        SetVol,  // number: sound level from the operator's fader
        Size,    // geometry: place the picture
        Mask,    // geometry: show the full picture only inside the rectangle
        Speed,   // number: percent added to normal speed (-100..)
        Loop,    // number: loop end in tenths of a second
        Play,
        XPlay,
        XFade,      // number: cross-fade time in ms
        InFade,     // number: ms
        UpFade,     // number: ms
        OutFade,    // number: ms
        PauseFade,  // number: ms
        Pause,
        CPause,
        Resume,
        Stop,
        Close,
        Reset,
        Restore,
        LiveFeed,
    };
    Kind kind = Kind::Stop;
    QString text;
    int number = 0;
    PlayerGeometry geometry;
};

// The command word as the link spells it, for the log.
QString CommandName(PlayerCommand::Kind kind);

}  // namespace vidorra
