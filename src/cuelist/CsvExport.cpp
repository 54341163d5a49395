/*
 * Builds the CSV export row by row from the cue table's string columns, mapping coded columns to
 * labels, and converts each line to Windows-1252. WriteCsvExport writes the whole text through
 * QSaveFile, so the target is replaced only once all of it is written.
 */
#include "cuelist/CsvExport.h"

#include <QSaveFile>
#include <QStringList>

#include "cuelist/CueRow.h"
#include "support/Conversions.h"
#include "support/Win1252.h"

namespace nv {
namespace {

// Quotes inside a field are doubled so every field reads back whole. File fields get the same
// treatment: OSC and mixer command texts may carry quotes.
QString Quoted(const QString& text) {
    // For example, a field a"b is written as "a""b".
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString YesNo(bool b) {
    return b ? QStringLiteral("Yes") : QStringLiteral("No");
}

// A key that is not in the table yields an empty field.
QString Lookup(const QString& key, std::initializer_list<std::pair<const char*, const char*>> table) {
    for (const auto& [k, v] : table)
        if (key == QLatin1String(k)) return QString::fromLatin1(v);
    return {};
}

}  // namespace

QByteArray CsvExportText(const CueTable& t, const std::vector<QString>& names) {
    using namespace CueCol;
    QByteArray out =
        "Cue Name, Cue Sound File, SVR, SVL, EVR, EVL, Cross, Loop, EQ1, EQ2, EQ3, EQ4, EQ5, RB1, "
        "RB2, Fade, A-Fade, Type, Advance, A-Play, Spkrs, F key, Output, DMX\r\n";
    for (int i = 0; i < t.RowCount(); ++i) {
        // The auto-fade value's sign becomes the A-Fade flag and its magnitude the Fade column:
        // -300 writes 300 and Yes, while 0 writes 0 and No.
        const int autoFade = StrToIntSafe(t[AutoFade][i]);
        QStringList f;
        // Rows beyond the end of names get an empty quoted name.
        f << Quoted(i < int(names.size()) ? names[i] : QString()) << Quoted(t[File][i]) << t[StartLeft][i]
          << t[StartRight][i] << t[EndLeft][i] << t[EndRight][i] << t[MixTime][i]
          << YesNo(t[LoopMode][i] != QLatin1String("0"));
        for (int c = Eq1; c <= Reverb2; ++c)
            f << t[c][i];
        f << QString::number(std::abs(static_cast<long long>(autoFade))) << YesNo(autoFade < 0)
          << Lookup(t[Kind][i], {{"0", "Norm"},
                                 {"1", "Bkgd"},
                                 {"2", "Inde"},
                                 {"3", "DVD"},
                                 {"4", "Video"},
                                 {"5", "Scnd V"},
                                 {"8", "Net Video"}})
          << Lookup(
                 t[AutoAdvance][i],
                 {{"0", "None"}, {"1", "End"}, {"2", "Start"}, {"3", "Fade"}, {"4", "Pause"}, {"5", "Load"}})
          << YesNo(t[AutoPlay][i] != QLatin1String("0"))
          << Lookup(t[Speakers][i], {{"0", "All"}, {"1", "Front"}, {"2", "Rear"}, {"3", "Center"}})
          << HotKeyLabel(StrToIntSafe(t[HotKey][i])) << t[Device][i];
        // DVD cues get the file once more as a final field past the header's last column.
        if (t[Kind][i] == QLatin1String("3")) f << Quoted(t[File][i]);
        out += ToAnsi(f.join(QLatin1Char(','))) + "\r\n";
    }
    return out;
}

bool WriteCsvExport(const QString& path, const CueTable& table, const std::vector<QString>& names,
                    QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.write(CsvExportText(table, names));
    // commit reports any write error from the temporary file and leaves an existing file at path
    // untouched when it fails.
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace nv
