/*
 * Builds the soak show on disk and in memory: WriteSoakShow writes the tone files and two
 * playlists into the temporary folder, then returns the cue records in list order. Entry i of the
 * vector is line i+1, which is the number the control cues, the time-line cue and the trailing
 * comments use. The two local helpers only fill in the fields the shared test builders leave to
 * the caller.
 */
#include "SoakShow.h"

#include "TempDir.h"
#include "TestShowFiles.h"

namespace nv::test {
namespace {

// hotKey defaults to -1 for cues without a key; the keys given below (1 to 7 and 13) are all
// different, so each key reaches exactly one cue.
CueRecord Sound(const char* name, const char* file, int hotKey = -1) {
    CueRecord r = SoundCue(QString::fromLatin1(name), QString::fromLatin1(file));
    r.hotKey = hotKey;
    return r;
}

// targetLine is a line of the returned list (1 = "intro"); the out time is set to the same tenths
// as the cue's own time, and every control cue gets hotKey -1.
CueRecord Control(const char* name, int targetLine, int action, int tenths) {
    CueRecord r = ControlCue(QString::fromLatin1(name), targetLine, action, tenths);
    r.outTime = tenths;
    r.hotKey = -1;
    return r;
}

}  // namespace

std::vector<CueRecord> WriteSoakShow(const TempDir& dir) {
    // The second argument sets the length in seconds, from 6 s down to a single frame.
    WriteTone(dir.file("long.wav"), 6.0, 3000);
    WriteTone(dir.file("mid.wav"), 2.0, 4000);
    WriteTone(dir.file("short.wav"), 0.3, 5000);
    WriteTone(dir.file("blip.wav"), 0.05, 6000);
    WriteTone(dir.file("tick.wav"), 0.01, 7000);
    // 1.0 / kTestRate lasts exactly one frame at the test rate, the shortest sound a cue can play.
    WriteTone(dir.file("frame.wav"), 1.0 / kTestRate, 8000);
    WriteTone(dir.file("mono.wav"), 1.5, 2500, 1);
    // Both playlists use CRLF line ends, and only this one starts with the #EXTM3U header.
    dir.write("loop.m3u", "#EXTM3U\r\nblip.wav\r\nshort.wav\r\ntick.wav\r\n");
    // not-there.wav is never written, so this playlist meets a missing entry between two that
    // exist.
    dir.write("gap.m3u", "short.wav\r\nnot-there.wav\r\nblip.wav\r\n");

    std::vector<CueRecord> show;
    show.push_back(Sound("intro", "mid.wav", 1));  // line 1
    CueRecord blip = Sound("blip", "blip.wav");    // line 2: advances at its end
    blip.autoAdvance = QStringLiteral("1");
    show.push_back(blip);
    show.push_back(Sound("tick", "tick.wav", 2));  // line 3
    CueRecord loop = Sound("bed", "long.wav", 3);  // line 4: loops a part
    loop.loopMode = QStringLiteral("1");
    loop.startTime = 0.2;
    loop.stopTime = 0.9;
    show.push_back(loop);
    CueRecord vamp = Sound("vamp", "mid.wav");  // line 5
    vamp.loopMode = QStringLiteral("2");
    vamp.startTime = 0.5;
    vamp.stopTime = 0.8;
    show.push_back(vamp);
    CueRecord list = Sound("list", "loop.m3u", 4);  // line 6: looping playlist
    list.loopMode = QStringLiteral("1");
    show.push_back(list);
    show.push_back(Sound("gap list", "gap.m3u"));           // line 7
    show.push_back(Control("fade intro", 1, 3, 5));         // line 8: fade out
    show.push_back(Control("fade bed to pause", 4, 7, 3));  // line 9
    show.push_back(Control("stop bed", 4, 4, 0));           // line 10
    show.push_back(Control("pause list", 6, 1, 0));         // line 11
    show.push_back(Control("resume list", 6, 2, 0));        // line 12
    CueRecord level = Control("intro down", 1, 0, 5);       // line 13: level change
    level.endLeft = level.endRight = 40;
    show.push_back(level);
    CueRecord delay = Control("wait", 0, 0, 8);  // line 14: a delay that advances
    delay.autoAdvance = QStringLiteral("1");
    show.push_back(delay);
    CueRecord onCue = Sound("on intro", "short.wav");  // line 15: fired by line 1's time line
    onCue.timeLine = true;
    // 1 is the "intro" line; the spot is 0.5 of that cue.
    onCue.timeLineCue = 1;
    onCue.timeLineSpot = 0.5f;
    show.push_back(onCue);
    CueRecord atStart = Sound("with next", "blip.wav", 5);  // line 16: advances at its start
    atStart.autoAdvance = QStringLiteral("2");
    show.push_back(atStart);
    CueRecord autoFade = Sound("auto fade", "mid.wav");  // line 17: fades itself near its end
    autoFade.autoFade = -3;
    show.push_back(autoFade);
    CueRecord autoPlay = Sound("auto play", "short.wav");  // line 18: plays when selected
    autoPlay.autoPlay = QStringLiteral("1");
    show.push_back(autoPlay);
    show.push_back(Control("wait for bed", 4, 5, 0));    // line 19
    show.push_back(Control("end vamp", 5, 6, 0));        // line 20
    CueRecord fadeIn = Sound("fade in", "long.wav", 6);  // line 21
    fadeIn.mixTime = 5;
    fadeIn.startTime = 1.0;
    show.push_back(fadeIn);
    show.push_back(Sound("one frame", "frame.wav", 7));  // line 22
    CueRecord mono = Sound("mono", "mono.wav", 13);      // line 23
    mono.autoAdvance = QStringLiteral("1");
    show.push_back(mono);
    // gone.wav is never written, so selecting or firing this cue meets a missing file.
    show.push_back(Sound("missing", "gone.wav"));   // line 24
    show.push_back(Control("fade vamp", 5, 3, 2));  // line 25
    return show;
}

}  // namespace nv::test
