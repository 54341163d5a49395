/*
 * A file that cannot be opened gives an empty read, and a write that stores nothing but still
 * returns the path.
 */
#include "TempDir.h"

#include <QFile>

namespace nv::test {

QString TempDir::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    return p;
}

QByteArray TempDir::read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace nv::test
