#pragma once
// The name both programs give the web remote program's local control socket: its window caption
// "NV Veltra Remote", in the user's runtime folder when there is one (private to the user and to
// one session, so copies run with their own runtime folders do not meet).
//
// Threads: any (reads the environment).
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace nv::web {

inline QString VelmoriCaption() {
    return QStringLiteral("NV Veltra Remote");
}

inline QString VelmoriSocketName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(VelmoriCaption());
    return VelmoriCaption();
}

}  // namespace nv::web
