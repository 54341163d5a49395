#pragma once
// The cue list as a CSV file for spreadsheets: one header line, one line per cue, Windows-1252
// text with CRLF line ends.
#include <QByteArray>
#include <QString>
#include <vector>

#include "cuelist/CueTable.h"

namespace nv {

// `names` holds each row's cue name (the grid's name column).
QByteArray CsvExportText(const CueTable& table, const std::vector<QString>& names);

// Writes the export to `path`; false with `error` set when the file cannot be written.
bool WriteCsvExport(const QString& path, const CueTable& table, const std::vector<QString>& names,
                    QString& error);

}  // namespace nv
