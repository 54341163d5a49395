/*
 * Writes each entry to stderr as one UTF-8 line with time, role and text, in a single write that
 * is flushed at once.
 */
#include "vidorra/VidorraLog.h"

#include <QTime>
#include <cstdio>

namespace vidorra {
namespace {
QString& Role() {
    // A function-local static, so the role reads "main" until SetLogRole replaces it.
    static QString role = QStringLiteral("main");
    return role;
}
}  // namespace

void SetLogRole(const QString& role) {
    Role() = role;
}

void VLog(const QString& text) {
    const QByteArray line = (QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) +
                             QStringLiteral(" vidorra[") + Role() + QStringLiteral("]: ") + text + u'\n')
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace vidorra
