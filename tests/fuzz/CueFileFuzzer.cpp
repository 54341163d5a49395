// libFuzzer target for reading cue files: the format checks, the upgrade of the older 380-byte
// format in memory, and the show's own load (CueList::ReadCues) of the same bytes from a file,
// which upgrades on disk. Besides "no crash, no sanitizer report" it checks:
//  - the in-memory reading and the show's load agree on the format, the number of cues and every
//    cell of every cue;
//  - a record re-encoded after decoding encodes the same again (the codec settles at once);
//  - a rejected file is left byte for byte as it was; an upgraded one holds the upgraded records,
//    with the old bytes kept as ".313"; only an empty file is deleted.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ScriptedOperator.h"
#include "cuelist/CueFormat.h"
#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "cuelist/CueRow.h"
#include "support/Fader.h"

namespace {

using namespace nv;

// A failed property names its line before the abort that libFuzzer reports.
void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "property failed at line %d\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

QByteArray Encoded(const std::vector<CueRecord>& records) {
    QByteArray out;
    for (const CueRecord& r : records) {
        const CueRecordBytes b = EncodeCueRecord(r);
        out.append(reinterpret_cast<const char*>(b.data()), kCueRecordSize);
    }
    return out;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One show folder for the whole run, in memory when the system has such a folder.
struct Stage {
    Stage() : dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/nv-cuefuzz-XXXXXX") : QString()) {
        Check(dir.isValid());
        path = dir.filePath(QStringLiteral("show.cue"));
        kept = dir.filePath(QStringLiteral("show.313"));
    }
    QTemporaryDir dir;
    QString path;
    QString kept;
    test::ScriptedOperator op;
    Fader master{0, 100, 80};
    CueList cues{op, master, CueListConfig{QStringLiteral("/opt/norvane"), 0, false}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Stage stage;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    std::vector<CueRecord> records;
    const CueFormat format = DecodeCueFileBytes(bytes, records);
    switch (format) {
        case CueFormat::Rejected:
            Check(records.empty());
            break;
        case CueFormat::Legacy380:
            Check(qsizetype(records.size()) == bytes.size() / kLegacyCueRecordSize);
            break;
        case CueFormat::Current:
            Check(qsizetype(records.size()) == bytes.size() / kCueRecordSize);
            break;
    }
    for (const CueRecord& r : records) {
        const CueRecordBytes once = EncodeCueRecord(r);
        const CueRecordBytes twice = EncodeCueRecord(DecodeCueRecord(once.data()));
        Check(std::memcmp(once.data(), twice.data(), kCueRecordSize) == 0);
    }

    // The show's load of the same bytes.
    QFile::remove(stage.kept);
    {
        QFile f(stage.path);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(f.write(bytes) == bytes.size());
    }
    stage.op.Clear();
    // The load moves into the show's folder; libFuzzer's own relative paths need the old one.
    const QString here = QDir::currentPath();
    stage.cues.ReadCues(stage.path);
    QDir::setCurrent(here);
    const auto& messages = stage.op.messages();
    const CueTable& table = stage.cues.Table();

    if (format == CueFormat::Rejected) {
        Check(ReadAll(stage.path) == bytes);
        Check(!messages.empty() && messages[0].title == QLatin1String("Norvane file mismatch"));
        Check(!QFile::exists(stage.kept));
        return 0;
    }
    if (records.empty()) {
        Check(!QFile::exists(stage.path));
        Check(table.RowCount() == 0 && stage.cues.CueFileName.isEmpty());
        return 0;
    }
    if (format == CueFormat::Legacy380) {
        Check(ReadAll(stage.path) == Encoded(records));
        Check(ReadAll(stage.kept) == bytes);
    } else {
        Check(ReadAll(stage.path) == bytes);
        Check(!QFile::exists(stage.kept));
    }
    const int count = static_cast<int>(records.size());
    Check(table.RowCount() == count && stage.cues.Grid().RowCount() == count);
    Check(stage.cues.CFilesize() == count);
    CueTable expected;
    expected.Reset(count);
    const QString folder = stage.dir.path() + QLatin1Char('/');
    for (int i = 0; i < count; ++i) {
        Check(stage.cues.CueName(i) == records[i].name);
        FillCueRow(expected, i, records[i], folder);
        for (int c = 0; c < kCueColumns; ++c)
            Check(table[c][i] == expected[c][i]);
    }
    return 0;
}
