#pragma once
// Typed access to norvane.ini through the key table of SettingsKeys.h.
//
// Every access opens the file, reads or writes its keys, saves and closes it: no settings object
// stays open, so another access (or a person editing the file between runs) always sees the last
// saved state. A missing or unreadable file gives every key its default; the first write creates
// it. Single-key calls are one access each; Read and Write group several keys into one access.
//
// Threads: main thread. The file is not locked; two writers at once would keep one's changes.
#include <QString>
#include <QStringList>
#include <functional>

#include "cuelist/SettingsKeys.h"
#include "support/FontText.h"

namespace nv {

class IniFile;

// The list colours selected by "DarkColor".
enum class ListColours { Light, Dark, Black };
// 0 light, 1 dark, any other value black.
ListColours ListColoursFromSetting(int value);
// 0 light, 1 dark, 2 black.
int ListColoursToSetting(ListColours colours);

// Typed reads and writes over one open ini file; Settings hands one to Read and Write.
class SettingsAccess {
  public:
    explicit SettingsAccess(IniFile& ini) : ini_(ini) {}

    // The one-argument reads give the table's default for a missing or malformed value. The keys
    // without a static default (Top, Left, Width, Height, EditTop, EditLeft) must be read with the
    // two-argument form, the caller giving the window's design value or the main window's
    // position + 100.
    int ReadInt(SettingKey key) const;
    int ReadInt(SettingKey key, int runtimeDefault) const;
    bool ReadBool(SettingKey key) const;
    QString ReadString(SettingKey key) const;

    void WriteInt(SettingKey key, int value);
    void WriteBool(SettingKey key, bool value);  // "1" / "0"
    void WriteString(SettingKey key, const QString& value);

    ListColours ReadDarkColor() const;
    void WriteDarkColor(ListColours colours);

    // The cue list font ("Settings"/"Font"); parts missing from the file keep `font`'s values.
    void ReadFont(FontSpec& font) const;
    void WriteFont(const FontSpec& font);

    // "RecentFiles": Item0 .. Item<Count-1>, newest first; empty items are skipped.
    QStringList ReadRecentFiles() const;
    // Erases the section, then writes Count and every item.
    void WriteRecentFiles(const QStringList& files);

    // "Speakers": keys "0", "1", ... holding the output device names in device-list order. The
    // list ends at the first missing number.
    QStringList ReadSpeakerNames() const;
    // The name stored for one device index; empty when none is stored.
    QString ReadSpeakerName(int index) const;
    // Erases the section first, so names of devices that are gone do not linger.
    void WriteSpeakerNames(const QStringList& names);

  private:
    IniFile& ini_;
};

class Settings {
  public:
    explicit Settings(QString iniPath) : path_(std::move(iniPath)) {}

    const QString& path() const { return path_; }

    int ReadInt(SettingKey key) const;
    int ReadInt(SettingKey key, int runtimeDefault) const;
    bool ReadBool(SettingKey key) const;
    QString ReadString(SettingKey key) const;

    // Each write is one access. False when the file could not be saved (the reason is logged).
    bool WriteInt(SettingKey key, int value);
    bool WriteBool(SettingKey key, bool value);
    bool WriteString(SettingKey key, const QString& value);

    // One access reading several keys.
    void Read(const std::function<void(const SettingsAccess&)>& read) const;
    // One access writing several keys, saved once at the end. False when the save failed.
    bool Write(const std::function<void(SettingsAccess&)>& write);

  private:
    QString path_;
};

// Where norvane.ini lives (support/ProgramLayout.h): for an installed program in the user's
// configuration folder, <config>/norvane/norvane.ini; else beside the program when its folder may
// be written, and in that configuration folder when not. The folder is created by the first save.
// (A save replaces the file by a new one made beside it, so the folder itself must be writable.)
// `programPath` is the program file itself.
QString SettingsFilePath(const QString& programPath);
// The same rule with the checks supplied: `isWritable` answers for a folder or a file path, and
// `configHome` stands for the user's configuration folder (normally ~/.config).
QString SettingsFilePath(const QString& programPath, const std::function<bool(const QString&)>& isWritable,
                         const QString& configHome);

// velmori.ini among the user's files (beside the program, or in the configuration folder of an
// installed program), and the web remote's HTTP port from it ("Settings"/"Port").
QString VelmoriIniPath(const QString& programPath);
int ReadVelmoriPort(const QString& velmoriIniPath);  // 8880 when missing

}  // namespace nv
