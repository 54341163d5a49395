/*
 * Maps a request target to a file under the page folder in two stages. PagePathOf rejects by the
 * text alone. ResolvePageFile then resolves the path against the folder's canonical path, so a
 * symbolic link that leads elsewhere is caught by comparing canonical paths. ContentTypeOf picks
 * the type from the suffix.
 */
#include "velmori/PageFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace velmori {

QString PagePathOf(const QByteArray& target, bool* ok) {
    *ok = false;
    qsizetype end = target.size();
    // The path ends at the first '?' or '#', whichever comes first.
    for (char stop : {'?', '#'}) {
        const qsizetype at = target.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    const QByteArray raw = target.left(end);
    if (!raw.startsWith('/')) return QString();
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    if (bytes.contains('\0') || bytes.contains('\\')) return QString();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8.decode(bytes);
    if (utf8.hasError()) return QString();
    // Any segment starting with '.' is refused, which covers '.', '..' and hidden names;
    // '/a/%2e%2e/x' decodes to '/a/../x' and is refused here.
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment.startsWith(QLatin1Char('.'))) return QString();
    *ok = true;
    return path;
}

QByteArray ContentTypeOf(const QString& fileName) {
    // The suffix is lower-cased, so 'INDEX.HTML' is served as HTML; unknown suffixes get a generic
    // binary type.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html")) return "text/html; charset=utf-8";
    if (suffix == QLatin1String("js")) return "text/javascript; charset=utf-8";
    if (suffix == QLatin1String("css")) return "text/css; charset=utf-8";
    if (suffix == QLatin1String("svg")) return "image/svg+xml";
    if (suffix == QLatin1String("png")) return "image/png";
    if (suffix == QLatin1String("ico")) return "image/x-icon";
    if (suffix == QLatin1String("json")) return "application/json";
    return "application/octet-stream";
}

PageFile ResolvePageFile(const QString& rootFolder, const QByteArray& target) {
    PageFile out;
    bool ok = false;
    QString path = PagePathOf(target, &ok);
    if (!ok) {
        out.verdict = PageFile::Verdict::Forbidden;
        return out;
    }
    if (path.endsWith(QLatin1Char('/'))) path += QStringLiteral("index.html");
    const QString root = QFileInfo(rootFolder).canonicalFilePath();
    // A folder that does not exist has no canonical path, and every request then gets NotFound.
    if (root.isEmpty()) return out;
    const QFileInfo file(root + path);
    if (!file.exists()) return out;
    const QString canonical = file.canonicalFilePath();
    // The added '/' keeps a sibling folder whose name starts with the root's, such as '/srv/page2'
    // beside '/srv/page', from passing.
    if (!canonical.startsWith(root + QLatin1Char('/'))) {
        out.verdict = PageFile::Verdict::Forbidden;
        return out;
    }
    // A directory named without a trailing slash is NotFound.
    if (!QFileInfo(canonical).isFile()) return out;
    out.verdict = PageFile::Verdict::Found;
    out.path = canonical;
    out.contentType = ContentTypeOf(canonical);
    return out;
}

}  // namespace velmori
