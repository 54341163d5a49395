/*
 * Matches "LTC", four 1–2 digit time fields and an optional rate word, case-blind: "ltc 1:00:00;00
 * 25" matches.
 */
#include "cuelist/GeneratedSound.h"

#include <QRegularExpression>

namespace nv {

bool IsGeneratedSoundText(const QString& file) {
    static const QRegularExpression ltc(QStringLiteral("^\\s*LTC\\s+\\d{1,2}:\\d{1,2}:\\d{1,2}[:;.]\\d{1,2}(\\s+\\S+)?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ltc.match(file).hasMatch();
}

}  // namespace nv
