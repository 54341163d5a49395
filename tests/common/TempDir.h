#pragma once
// A fresh temporary folder per test, removed afterwards, with small helpers to put files in it.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace nv::test {

class TempDir {
  public:
    TempDir() { dir_.setAutoRemove(true); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes the bytes to the named file and returns its full path.
    QString write(const QString& name, const QByteArray& bytes) const;
    static QByteArray read(const QString& path);

  private:
    QTemporaryDir dir_;
};

}  // namespace nv::test
