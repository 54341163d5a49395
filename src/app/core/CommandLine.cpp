/*
 * Reads the show file into a snapshot, reports each missing sound file on standard error without
 * stopping, then writes the snapshot's table and names as CSV. Either failure prints one line and
 * returns 2.
 */
#include "app/core/CommandLine.h"

#include <cstdio>

#include "cuelist/CsvExport.h"
#include "cuelist/CueFileSnapshot.h"

namespace nv {

int ExportCsvCommand(const QString& show, const QString& out) {
    CueFileSnapshot snapshot;
    QString error;
    if (!ReadCueFileSnapshot(show, snapshot, error)) {
        std::fprintf(stderr, "norvane: %s\n", qPrintable(error));
        return 2;
    }
    for (const QString& m : snapshot.missingFiles)
        std::fprintf(stderr, "norvane: missing sound file, %s\n", qPrintable(m));
    if (!WriteCsvExport(out, snapshot.table, snapshot.names, error)) {
        std::fprintf(stderr, "norvane: could not write %s: %s\n", qPrintable(out), qPrintable(error));
        return 2;
    }
    return 0;
}

}  // namespace nv
