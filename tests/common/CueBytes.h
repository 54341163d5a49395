#pragma once
// Cue file bytes for tests that need a show on disk (the codec itself is tested against bytes
// written field by field).
#include <QByteArray>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv::test {

inline QByteArray CueFileBytes(const std::vector<CueRecord>& records) {
    QByteArray out;
    for (const auto& r : records) {
        const auto b = EncodeCueRecord(r);
        out.append(reinterpret_cast<const char*>(b.data()), kCueRecordSize);
    }
    return out;
}

}  // namespace nv::test
