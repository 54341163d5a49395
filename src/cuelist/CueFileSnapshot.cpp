/*
 * Reads a cue file whole, decodes it with `DecodeCueFileBytes` (old 380-byte files upgraded in
 * memory only), and fills a snapshot table and name list. It also lists sound files that cannot be
 * found. Each failure returns false with a one-line `error`. The snapshot is touched only after
 * decoding succeeds.
 */
#include "cuelist/CueFileSnapshot.h"

#include <QFile>
#include <QFileInfo>

#include "cuelist/CueFormat.h"
#include "cuelist/CuePath.h"
#include "cuelist/CueRow.h"

namespace nv {

bool ReadCueFileSnapshot(const QString& path, CueFileSnapshot& s, QString& error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("Could not find the Cue file ") + path;
        return false;
    }
    if (info.isDir()) {
        error = path + QStringLiteral(" is a folder, not a Cue file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("Could not read the Cue file ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error =
            QStringLiteral("Could not read the Cue file ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // Rejected here even though `ClassifyCueFile` counts an empty file as Current.
    if (bytes.isEmpty()) {
        error = QStringLiteral("The Cue file has no cues: ") + path;
        return false;
    }

    std::vector<CueRecord> records;
    if (DecodeCueFileBytes(bytes, records) == CueFormat::Rejected) {
        error = QStringLiteral("Not a Norvane cue file of this version (import it first): ") + path;
        return false;
    }

    // The trailing slash lets relative file names be joined directly to the folder.
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const int count = static_cast<int>(records.size());
    s.table.Reset(count);
    s.names.assign(count, QString());
    s.missingFiles.clear();
    CuePathResolver resolver(folder);
    for (int i = 0; i < count; ++i) {
        s.names[i] = records[i].name;
        FillCueRow(s.table, i, records[i], folder);
        const QString& f = s.table[CueCol::File][i];
        // Only cues whose kind and file text `NeedsFileCheck` accepts are looked up. The listed
        // cue numbers count from 1.
        if (NeedsFileCheck(s.table[CueCol::Kind][i], f) && !resolver.FileExists(f))
            s.missingFiles << QStringLiteral("cue %1: %2").arg(i + 1).arg(f);
    }
    return true;
}

}  // namespace nv
