#pragma once
// The cue record the editor's form makes: each control into its column, with the rules of the
// save (levels of a sound cue without mix time, loop and vamp, auto fade, time lines, speed of
// sound and video, the video file text with its times, automatic colours).
//
// Threads: any; pure.
#include <QString>

#include "cuelist/CueRecord.h"
#include "show/CueEditorFields.h"

namespace nv {

struct EditorRecordContext {
    QString kind;            // the kind code the type list shows
    bool vamped = false;     // the cue was marked as vamped
    int speakerMask = 0;     // as the save computed it
    int netPortMask = 0;     // the four port buttons of a network video cue
    int masterLevel = 100;   // the main window's master volume
    bool autoColor = false;  // the program's automatic colours
    QString durationText;    // the media's length in tenths ("99999" when unknown)
    bool picture = false;    // Edit2 names a picture
};

// The video file text "path;start,stop" (ends on black) or "path;start,stop,stop" (holds the last
// image), from a path that may already carry times.
QString VideoFileText(const QString& edit2, const QString& start, const QString& stop, bool endsInImage);

// The cue name: the description, or the cue call, "-" and the description; 120 characters at most.
QString EditorCueName(const QString& call, const QString& description);

CueRecord BuildEditorRecord(const CueEditorFields& form, const EditorRecordContext& context);

}  // namespace nv
