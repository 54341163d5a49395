#pragma once
// Which file of the page's folder a request target names. Only files inside that folder are
// served: ".." and hidden names are refused before the file system is asked, and a link leading
// out of the folder is refused after it. "/" is the page itself (index.html); the query and
// fragment are the page's business.
//
// Threads: any (reads the file system).
#include <QByteArray>
#include <QString>

namespace velmori {

struct PageFile {
    enum class Verdict { Found, NotFound, Forbidden };
    Verdict verdict = Verdict::NotFound;
    QString path;  // with Found: the file's canonical path
    QByteArray contentType;
};

// The path part of a target, percent-decoded; empty (and `ok` false) when the decoding yields
// a NUL, a backslash, a byte sequence that is not UTF-8, or a ".."/hidden segment.
QString PagePathOf(const QByteArray& target, bool* ok);

PageFile ResolvePageFile(const QString& rootFolder, const QByteArray& target);

QByteArray ContentTypeOf(const QString& fileName);

}  // namespace velmori
