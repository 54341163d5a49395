#pragma once
// The cue list as a plain text list for a programme or a stage manager: "Next Track", then one
// line per cue, its name and, for cues that name a file or command, that text after "  --  ".
// Windows-1252 text with CRLF line ends.
#include <QByteArray>
#include <QString>
#include <vector>

#include "cuelist/CueTable.h"

namespace nv {

// `names` holds each row's cue name (the grid's name column).
QByteArray CueDescriptionText(const CueTable& table, const std::vector<QString>& names);

// The file the list goes to: the show file's full name with ".txt" added, beside it.
QString CueDescriptionPath(const QString& cueFileName);

}  // namespace nv
