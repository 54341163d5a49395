#pragma once
// Things `norvane` does from the command line without opening a window.
#include <QStringList>

namespace nv {

// `--export-csv SHOW.cue OUT.csv`: writes the cue list as CSV. Missing sound files are listed on
// standard error; problems give one line there. Returns the process exit status: 0 on success,
// 2 when the show cannot be read or the output cannot be written (no output file is left then).
int ExportCsvCommand(const QString& show, const QString& out);

}  // namespace nv
