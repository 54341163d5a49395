/*
 * Pure string matching for port names: one function strips ALSA's trailing numbers, the other
 * finds a saved name by exact, then case-blind, then client-part match.
 */
#include "remote/midi/MidiPortName.h"

#include <QRegularExpression>

namespace nv {

QString MidiPortDisplayName(const QString& reportedName) {
    // For example, "Synth:Synth MIDI 1 20:0" becomes "Synth:Synth MIDI 1".
    static const QRegularExpression alsaNumbers(QStringLiteral("\\s+\\d+:\\d+$"));
    QString name = reportedName;
    name.remove(alsaNumbers);
    return name.trimmed();
}

int FindMidiPort(const QStringList& names, const QString& saved) {
    const QString wanted = saved.trimmed();
    if (wanted.isEmpty()) return -1;
    const int exact = names.indexOf(wanted);
    if (exact >= 0) return exact;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0) return i;
    if (wanted.contains(QLatin1Char(':'))) return -1;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].section(QLatin1Char(':'), 0, 0).compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace nv
