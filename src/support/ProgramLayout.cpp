#include "support/ProgramLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace nv {
namespace {

const QString kNorvane = QStringLiteral("norvane");
const QString kSettingsName = QStringLiteral("norvane.ini");

QString Clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

ProgramLayout ProgramLayout::ForFolder(const QString& programFolder, const QString& configHome,
                                       const std::function<bool(const QString&)>& isWritable) {
    ProgramLayout l;
    QString folder = Clean(programFolder);
    if (QFileInfo(folder).fileName() == QLatin1String("slave")) folder = QFileInfo(folder).path();
    l.programFolder_ = folder;
    const QString home =
        configHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : configHome;
    l.configFolder_ = QDir::cleanPath(home + QLatin1Char('/') + kNorvane);

    const QFileInfo self(folder);
    const QFileInfo lib(self.path());
    const QString prefix = lib.path();
    const QString shared = QDir::cleanPath(prefix + QStringLiteral("/share/norvane"));
    l.installed_ = self.fileName() == kNorvane && lib.fileName() == QLatin1String("lib") && QFileInfo(shared).isDir();
    if (l.installed_) {
        l.dataFolder_ = shared;
        l.userFolder_ = l.configFolder_;
        // /usr keeps its configuration in /etc; any other prefix in its own etc/.
        const QString etc = QFileInfo(prefix).fileName() == QLatin1String("usr")
                                ? QFileInfo(prefix).path() + QStringLiteral("/etc")
                                : prefix + QStringLiteral("/etc");
        l.systemConfigFolder_ = QDir::cleanPath(etc + QLatin1Char('/') + kNorvane);
        l.settingsFile_ = l.configFolder_ + QLatin1Char('/') + kSettingsName;
    } else {
        l.dataFolder_ = folder;
        l.userFolder_ = folder;
        // A save creates its new file beside the old one and renames it over, so a writable file
        // in a folder that may not be written could never be saved.
        const bool writable = isWritable ? isWritable(folder) : (self.exists() && self.isWritable());
        l.settingsFile_ = (writable ? folder : l.configFolder_) + QLatin1Char('/') + kSettingsName;
    }
    return l;
}

ProgramLayout ProgramLayout::ForRunningProgram() {
    return ForFolder(QCoreApplication::applicationDirPath());
}

QString ProgramLayout::DataFile(const QString& name) const {
    return dataFolder_ + QLatin1Char('/') + name;
}

QString ProgramLayout::UserFile(const QString& name) const {
    return userFolder_ + QLatin1Char('/') + name;
}

bool ProgramLayout::SeedSettings() const {
    if (!installed_) return false;
    const QString target = SettingsFile();
    const QString source = systemConfigFolder_ + QLatin1Char('/') + kSettingsName;
    if (QFileInfo::exists(target) || !QFileInfo(source).isFile()) return false;
    if (!QDir().mkpath(configFolder_)) return false;
    if (!QFile::copy(source, target)) return false;
    // The site's file may be read-only to the user; the copy is the user's own to change.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

}  // namespace nv
