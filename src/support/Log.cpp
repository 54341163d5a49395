/*
 * Writes timestamped lines to a log file in the current directory, folding runs of alike lines and
 * rotating the file when it grows too big. Log cuts overlong text, then, under gMutex, compares
 * its first kLikeChars characters with those of the line before: the line is written, only
 * counted, or written after the pending fold count. Append moves the file to the old name before a
 * write that would take it past kMaxFileBytes. FlushLog writes any pending count and ends the
 * current run.
 */
#include "support/Log.h"

#include <QDateTime>
#include <QFile>
#include <atomic>
#include <mutex>

#include "support/Win1252.h"

namespace nv {
namespace {

const QString kFileName = QStringLiteral("LogFile.txt");
const QString kOldFileName = QStringLiteral("LogFile.1.txt");

std::atomic<int> gLevel{0};
std::mutex gMutex;
// Guarded by gMutex: the line folding.
QString gLastLike;
int gAlike = 0;     // lines alike in a row, the first included
int gFolded = 0;    // of those, not written

QString Stamp() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" - ");
}

// Appends lines to the file, beginning a new one when it has grown too big. gMutex is held.
void Append(const QByteArray& lines) {
    QFile file(kFileName);
    if (file.exists() && file.size() + lines.size() > kMaxFileBytes) {
        QFile::remove(kOldFileName);
        QFile::rename(kFileName, kOldFileName);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(lines);
    file.close();
}

QByteArray Line(const QString& text) {
    QByteArray line = ToAnsi(Stamp() + text);
    line.append("\r\n");
    return line;
}

QByteArray FoldedLine() {
    if (gFolded == 0) return QByteArray();
    const QByteArray line = Line(QStringLiteral("… %1 more like this").arg(gFolded));
    gFolded = 0;
    return line;
}

}  // namespace

int LogLevel() {
    return gLevel.load(std::memory_order_relaxed);
}
void SetLogLevel(int level) {
    gLevel.store(level, std::memory_order_relaxed);
}

void Log(const QString& text) {
    if (LogLevel() <= 0) return;
    QString capped = text;
    if (capped.size() > kMaxLineChars)
        capped = text.left(kMaxLineChars) + QStringLiteral("… (%1 characters)").arg(text.size());
    const QString like = capped.left(kLikeChars);
    std::lock_guard lock(gMutex);
    if (like == gLastLike) {
        // The first line of a run sets gAlike to 1; with kShownRepeats at 2 the second alike line
        // makes 2 and is written, and the third makes 3 and is only counted.
        if (++gAlike > kShownRepeats) {
            ++gFolded;
            return;
        }
        Append(Line(capped));
        return;
    }
    gLastLike = like;
    gAlike = 1;
    Append(FoldedLine() + Line(capped));
}

void LogIfEnabled(const QString& text) {
    if (LogLevel() > 0) Log(text);
}

void FlushLog() {
    std::lock_guard lock(gMutex);
    const QByteArray folded = FoldedLine();
    gLastLike.clear();
    gAlike = 0;
    // The count is emptied in any case, so with logging turned off a pending count is dropped
    // instead of written later.
    if (!folded.isEmpty() && LogLevel() > 0) Append(folded);
}

}  // namespace nv
