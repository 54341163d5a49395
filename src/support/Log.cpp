#include "support/Log.h"

#include <QDateTime>
#include <QFile>
#include <atomic>
#include <mutex>

#include "support/Win1252.h"

namespace nv {
namespace {
std::atomic<int> gLevel{0};
std::mutex gMutex;
}  // namespace

int LogLevel() {
    return gLevel.load(std::memory_order_relaxed);
}
void SetLogLevel(int level) {
    gLevel.store(level, std::memory_order_relaxed);
}

void Log(const QString& text) {
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    QByteArray line = ToAnsi(stamp + QStringLiteral(" - ") + text);
    line.append("\r\n");
    std::lock_guard lock(gMutex);
    QFile file(QStringLiteral("LogFile.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(line);
    file.close();
}

void LogIfEnabled(const QString& text) {
    if (LogLevel() > 0) Log(text);
}

}  // namespace nv
