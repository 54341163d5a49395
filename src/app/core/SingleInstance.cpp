#include "app/core/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace nv {

SingleInstance::SingleInstance(QString name, QString folder)
    : name_(std::move(name)), folder_(std::move(folder)) {
    if (folder_.isEmpty() && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder_.isEmpty()) folder_ = QDir::tempPath();
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_) lock_->unlock();
}

bool SingleInstance::Acquire() {
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(name_ + QStringLiteral(".lock")));
    // A lock left by a crashed copy is stale once its process is gone; QLockFile checks that.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    QLocalServer::removeServer(name_);
    server_->listen(name_);
    return true;
}

}  // namespace nv
