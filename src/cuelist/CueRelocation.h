#pragma once
// Pointing a show's cues at their media after the files moved: each cue's file is looked for
// under the folder the operator names.
//
// Threads: any.
#include <QString>
#include <functional>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv {

struct RelocationOutcome {
    int moved = 0;     // cues that now name a file found under the folder
    int notFound = 0;  // cues whose file was not found: they keep their old name
};

// For every record whose file (the text before the first ";") is not a command: first the longest
// tail of its path under `folder` ("C:\Shows\Old\sounds\a.wav" finds "sounds/a.wav"), else the
// first file of its name found by a depth-first search of the folder tree (FindFiles), case-blind.
// A found file becomes the record's file, followed by ";" and the old parameters when it had
// them. A new name that does not fit the record's 120 characters is written relative to
// `showFolder` when the file lies under it (the show reads such names against its own folder);
// otherwise the cue keeps its old name and counts as not found.
std::vector<CueRecord> RelocateCueFiles(std::vector<CueRecord> records, const QString& folder,
                                        const QString& showFolder,
                                        const std::function<bool(const QString&)>& isCommand,
                                        RelocationOutcome* outcome = nullptr);

}  // namespace nv
