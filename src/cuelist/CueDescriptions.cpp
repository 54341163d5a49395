#include "cuelist/CueDescriptions.h"

#include "support/Conversions.h"
#include "support/Win1252.h"

namespace nv {

QByteArray CueDescriptionText(const CueTable& t, const std::vector<QString>& names) {
    QByteArray out = "Next Track\r\n";
    for (int i = 0; i < t.RowCount(); ++i) {
        const QString name = i < int(names.size()) ? names[i] : QString();
        const QString& file = t[CueCol::File][i];
        // A control cue's file is the line it acts on: no use to a reader.
        const QString line = IsNumber(file) ? name : name + QStringLiteral("  --  ") + file;
        out += ToAnsi(line) + "\r\n";
    }
    return out;
}

QString CueDescriptionPath(const QString& cueFileName) {
    return cueFileName + QStringLiteral(".txt");
}

}  // namespace nv
