/*
 * MscCueNumberOf strips leading letters and blanks, accepts only digits with at most one dot, and
 * removes leading and trailing zeros. MscCueRow normalises the wanted number and each cue call the
 * same way and compares the strings: "Q 012.50" and "12.5" both become "12.5".
 */
#include "remote/msc/MscCueMatch.h"

namespace nv {

QString MscCueNumberOf(const QString& cueCall) {
    QString t = cueCall.trimmed();
    qsizetype i = 0;
    while (i < t.size() && ((t[i] >= QLatin1Char('a') && t[i] <= QLatin1Char('z')) ||
                            (t[i] >= QLatin1Char('A') && t[i] <= QLatin1Char('Z')) || t[i] == QLatin1Char(' ')))
        ++i;
    t = t.mid(i);
    if (t.isEmpty()) return {};
    qsizetype dot = -1;
    for (qsizetype k = 0; k < t.size(); ++k) {
        if (t[k] == QLatin1Char('.')) {
            if (dot >= 0) return {};
            dot = k;
        } else if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9')) {
            return {};
        }
    }
    QString whole = dot < 0 ? t : t.left(dot);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    // A lone "." has neither part; ".5" gives "0.5" and "12." gives "12".
    if (whole.isEmpty() && fraction.isEmpty()) return {};
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    while (!fraction.isEmpty() && fraction.back() == QLatin1Char('0'))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

int MscCueRow(const std::vector<QString>& cueCalls, const QString& cueNumber) {
    const QString wanted = MscCueNumberOf(cueNumber);
    // Without this check, an empty wanted number would match the first cue call that has no
    // number.
    if (wanted.isEmpty()) return -1;
    for (std::size_t i = 0; i < cueCalls.size(); ++i)
        if (MscCueNumberOf(cueCalls[i]) == wanted) return static_cast<int>(i);
    return -1;
}

}  // namespace nv
