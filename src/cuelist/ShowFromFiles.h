#pragma once
// A show built from a set of media files: one cue per file, in the order given, optionally each
// followed by a cue that fades it out.
//
// Threads: any (the duration reader decides).
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "cuelist/CueRecord.h"
#include "cuelist/NewRecordDefaults.h"

namespace nv {

// The operator's choices for the new show.
struct ShowFromFilesOptions {
    bool autoPlay = false;     // every cue plays as soon as it is selected
    bool crossfade = false;    // every cue after the first fades out the one before
    bool fadeOutCues = false;  // a Fade Out cue after each one
    bool noAdvance = false;    // a presentation: nothing advances by itself
    int fadeInTenths = 10;     // 0: the cue starts at full level
};

// Pictures and videos become Video cues, everything else the default cue type.
bool IsPictureFileName(const QString& path);
bool IsVideoFileName(const QString& path);

// The records, in order. `videoTenths` gives a video's length in tenths of a second (0 when
// unknown); a picture stands until it is taken away (";0,99999").
std::vector<CueRecord> RecordsFromFiles(const QStringList& files, const ShowFromFilesOptions& options,
                                        const NewRecordDefaults& defaults,
                                        const std::function<long long(const QString&)>& videoTenths);

}  // namespace nv
