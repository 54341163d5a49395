/*
 * Small helpers the file commands share: the first line of a chooser's answer, and a comparison of
 * two paths by a normalised key.
 */
#include "app/core/FileQuestions.h"

#include <QDir>
#include <QFileInfo>

namespace nv {

namespace {

// canonicalFilePath is empty for a file that does not exist, so such a path is compared by its
// cleaned absolute form instead.
QString SamePathKey(const QString& path) {
    const QFileInfo info(QDir::fromNativeSeparators(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

QString FirstLine(const QString& text) {
    return text.section(QLatin1Char('\r'), 0, 0);
}

QString OneAnswer(OperatorPort& op, const FileQuestion& question) {
    const QStringList answer = op.ChooseFiles(question);
    return answer.isEmpty() ? QString() : FirstLine(answer.first());
}

bool SameFile(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && SamePathKey(a) == SamePathKey(b);
}

}  // namespace nv
