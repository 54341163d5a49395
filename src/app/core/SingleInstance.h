#pragma once
// Only one copy of the program runs per user: the first takes a lock named after the program's
// instance name and listens on a local socket of the same name; a second copy finds the lock
// taken and ends. The lock is released when the first copy exits, also when it crashes.
//
// Threads: main thread only.
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <memory>

namespace nv {

inline constexpr const char* kInstanceName = "1a6becf9-550e-4980-8e7f-677429fa93cf";

class SingleInstance {
  public:
    // `folder` holds the lock file (the user's runtime folder by default).
    explicit SingleInstance(QString name = QString::fromLatin1(kInstanceName), QString folder = QString());
    ~SingleInstance();

    // True when this is the only copy; it then holds the lock until destroyed.
    bool Acquire();

  private:
    QString name_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace nv
