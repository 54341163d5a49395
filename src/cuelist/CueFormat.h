#pragma once
// Recognising what a file handed to us as a cue file really holds, and bringing files of the
// older 380-byte format up to date.
#include <QString>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv {

class OperatorPort;

enum class CueFormat {
    Current,    // 416-byte records
    Legacy380,  // the older 380-byte records: upgrade before use
    Rejected,   // not a cue file of ours (or one that must be imported)
};

// The format checks made on record 0 before any row is loaded: a StartTime that needs exponent
// notation in 5 significant digits means record 0 straddles two old 380-byte records; a power
// command that does not start with "1".."4" means some other file. A StartTime with no number
// text at all (NaN, infinity) rejects the file.
CueFormat CheckCueFormat(const CueRecord& record0);

// The checks for a whole file of the given size whose first 416 bytes (when it has them) decode
// to `record0`. A file too short for one current record is an old file of exactly one 380-byte
// record or not a cue file at all; an empty file is Current (with no cues).
CueFormat ClassifyCueFile(qint64 size, const CueRecord* record0);

// Upgrades the 380-byte file at `path` in place: the old file stays beside it with the extension
// ".313", and the new file holds one 416-byte record per old one with the fields the old format
// lacks zeroed. Shows the operator the upgrade note. Returns false, leaving the file unchanged,
// when the upgraded copy cannot be written or put in place; `error` then says why.
bool UpgradeCueFile(const QString& path, OperatorPort& op, QString& error);

// The upgrade done in memory only, for callers that must not change anything on disk.
std::vector<CueRecord> DecodeLegacyCueFile(const QByteArray& bytes);

}  // namespace nv
