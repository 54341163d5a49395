#pragma once
// Where Norvane's programs find what they look for beside themselves.
//
// Two layouts:
// - A program folder: the build tree, or that folder copied anywhere. The programs, the page of
//   the web remote (velmori-page/), the manual (docs/) and the user's files (norvane.ini,
//   velmori.ini, SDbutton.txt) all sit in it; the settings move to the user's configuration folder
//   only when the folder may not be written.
// - Installed: the programs in <prefix>/lib/norvane (launchers in <prefix>/bin lead there), what
//   they read in <prefix>/share/norvane, and the user's files in $XDG_CONFIG_HOME/norvane
//   (~/.config/norvane) whoever runs them: settings written by root into the package's own folder
//   would be left behind when the package is removed, and would be shared by every user. Site
//   defaults for a user's first settings file are in /etc/norvane (for a prefix other than /usr,
//   <prefix>/etc/norvane).
// An installed program is known by its folder: "norvane" inside "lib", with <prefix>/share/norvane
// beside it. The secondary video player runs from "slave" inside the program folder in both.
//
// Threads: any (reads the file system and the environment).
#include <QString>
#include <functional>

namespace nv {

class ProgramLayout {
  public:
    // `programFolder` is the folder of the running program (a "slave" folder counts as its
    // parent). `configHome` stands for $XDG_CONFIG_HOME (empty: the environment's, or
    // ~/.config). `isWritable` tells whether a folder may be written (empty: it exists and
    // access() allows it).
    static ProgramLayout ForFolder(const QString& programFolder, const QString& configHome = {},
                                   const std::function<bool(const QString&)>& isWritable = {});
    // The layout of the running program (QCoreApplication::applicationDirPath()).
    static ProgramLayout ForRunningProgram();

    bool Installed() const { return installed_; }
    // Where norvane, vidorra, velmori and slave/vidorra are.
    const QString& ProgramFolder() const { return programFolder_; }
    // What the programs read and never write: velmori-page/, docs/.
    const QString& DataFolder() const { return dataFolder_; }
    // The user's files other than the settings: velmori.ini, SDbutton.txt.
    const QString& UserFolder() const { return userFolder_; }
    // $XDG_CONFIG_HOME/norvane.
    const QString& ConfigFolder() const { return configFolder_; }
    // Installed: the folder of the site defaults (/etc/norvane); else empty.
    const QString& SystemConfigFolder() const { return systemConfigFolder_; }

    // norvane.ini: installed, in the configuration folder; else beside the program when its folder
    // may be written, and in the configuration folder when not.
    const QString& SettingsFile() const { return settingsFile_; }
    QString DataFile(const QString& name) const;
    QString UserFile(const QString& name) const;

    // Installed and the user has no settings file yet: copies the site defaults
    // (SystemConfigFolder()/norvane.ini) there, so a first start takes them. Returns true when a
    // file was copied.
    bool SeedSettings() const;

  private:
    bool installed_ = false;
    QString programFolder_;
    QString dataFolder_;
    QString userFolder_;
    QString configFolder_;
    QString systemConfigFolder_;
    QString settingsFile_;
};

}  // namespace nv
