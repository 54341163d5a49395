#pragma once
// Recognising what a file handed to us as a cue file really holds, and bringing files of the
// older 380-byte format up to date.
#include <QByteArray>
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

// The checks made on record 0 alone: a StartTime that needs exponent notation in 5 significant
// digits means record 0 straddles two old 380-byte records; a power command that does not start
// with "1".."4" means some other file. A StartTime with no number text at all (NaN, infinity)
// rejects the file.
CueFormat CheckCueFormat(const CueRecord& record0);

// The checks for a whole file of `size` bytes whose first bytes are `head` (at least the first
// 416 when the file has them). The length outweighs the StartTime test where the two disagree: a
// length that is a multiple of 416 and not of 380 is a current file (a StartTime of 1e6 tenths is a
// real one), a multiple of 380 and not of 416 an old one; only a length that is both or neither
// leaves the choice to the StartTime. The power command is checked in either format (it sits at
// the same place in both), so a stranger's file of a fitting length is not rewritten as ours. An
// empty file is Current (with no cues).
CueFormat ClassifyCueFile(qint64 size, const QByteArray& head);

// The records of a whole file's bytes as the show loads them: current records, or old ones
// upgraded in memory. `records` is empty when the file is Rejected.
CueFormat DecodeCueFileBytes(const QByteArray& bytes, std::vector<CueRecord>& records);

// True when the file at `path` passes the checks as a current file with at least one record: the
// only kind of file whose records may be rewritten before the show has loaded it.
bool HoldsCurrentCues(const QString& path);

// Upgrades the 380-byte file at `path` in place: the old file stays beside it with the extension
// ".313", and the new file holds one 416-byte record per old one with the fields the old format
// lacks zeroed, with the old file's mode and owner. The file is replaced atomically: a kill at any
// moment leaves the old or the new content under the name. Shows the operator the upgrade note.
// Returns false, leaving the file unchanged, when the upgraded copy cannot be written or put in
// place; `error` then says why.
bool UpgradeCueFile(const QString& path, OperatorPort& op, QString& error);

// The upgrade done in memory only, for callers that must not change anything on disk.
std::vector<CueRecord> DecodeLegacyCueFile(const QByteArray& bytes);

}  // namespace nv
