#pragma once
// Show files of three older program versions, read so they can be written again as current
// 416-byte records. Each format keeps fewer fields than today's; the fields it lacks come from
// the settings (NewRecordDefaults) or get the values a plain new cue has.
#include <QByteArray>
#include <vector>

#include "cuelist/CueRecord.h"
#include "cuelist/NewRecordDefaults.h"

namespace nv {

enum class OldCueFormat {
    Norvane328,  // names and files of 100 characters, levels, mix time and loop only
    Pro308,      // 120-character names, levels, effects, kind, advance and auto play
    Pre311,      // 352 bytes: the Pro fields plus colours, power command, speakers, key, device, action
};

int OldCueRecordSize(OldCueFormat format);

// Decodes one record of `OldCueRecordSize(format)` bytes. Never fails.
CueRecord DecodeOldCueRecord(OldCueFormat format, const unsigned char* bytes, const NewRecordDefaults& d);

// Every whole record of a file's bytes; a partial record at the end is left out.
std::vector<CueRecord> DecodeOldCueFile(OldCueFormat format, const QByteArray& bytes,
                                        const NewRecordDefaults& d);

}  // namespace nv
