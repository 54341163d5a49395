#include "editor/NewCueCall.h"

namespace nv {

QString NewCueCall(const QString& lastName, int cueCount, int step) {
    if (cueCount < 2) return QStringLiteral("S1");
    const qsizetype dash = lastName.indexOf(QLatin1Char('-'));
    if (dash < 1 || dash > 6) return {};
    const QString call = lastName.left(dash);
    // Up to two leading characters that are no digits are the prefix.
    qsizetype prefix = 0;
    while (prefix < 2 && prefix < call.size() && !call.at(prefix).isDigit())
        ++prefix;
    bool ok = false;
    const double number = call.mid(prefix).toDouble(&ok);
    if (!ok) return call;
    return call.left(prefix) + QString::number(static_cast<long long>(number + step));
}

}  // namespace nv
