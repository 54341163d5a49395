/*
 * Reads and writes norvane.ini through the SettingDef table. Each SettingsAccess method looks up
 * the key's section, name and static default, then calls IniFile. Settings opens a fresh IniFile
 * on its path for every call or group of calls, and only Write saves it back, reporting a failed
 * save to the log and to stderr. The list sections RecentFiles and Speakers are stored as numbered
 * keys and are erased before each rewrite. The free functions locate the settings file and
 * velmori.ini through ProgramLayout.
 */
#include "cuelist/Settings.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <map>

#include "support/Conversions.h"
#include "support/IniFile.h"
#include "support/ProgramLayout.h"
#include "support/Log.h"

namespace nv {
namespace {

const QString kIniName = QStringLiteral("norvane.ini");
const QString kCount = QStringLiteral("Count");
const QString kItem = QStringLiteral("Item");

QString Section(const char* name) {
    return QString::fromLatin1(name);
}

// The n of "Item<n>", or -1 when the key is not an item key.
int ItemIndex(const QString& key) {
    // An item key needs at least one character after the case-blind "Item" prefix; "Item" alone or
    // "Items" give -1.
    if (!key.startsWith(kItem, Qt::CaseInsensitive) || key.size() == kItem.size()) return -1;
    const QStringView digits = QStringView(key).mid(kItem.size());
    // Only plain digits pass, so forms such as "Item+1" or "Item 1" are refused before toInt sees
    // them.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return -1;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    // A digit run too long for an int fails toInt and gives -1.
    return ok ? n : -1;
}

}  // namespace

ListColours ListColoursFromSetting(int value) {
    switch (value) {
        case 0:
            return ListColours::Light;
        case 1:
            return ListColours::Dark;
        default:
            // Any value other than 0 or 1, such as 7 or -1, reads as Black.
            return ListColours::Black;
    }
}

int ListColoursToSetting(ListColours colours) {
    switch (colours) {
        case ListColours::Light:
            return 0;
        case ListColours::Dark:
            return 1;
        case ListColours::Black:
            // Black, and any value outside the enum, falls through to 2.
            break;
    }
    return 2;
}

// ---- SettingsAccess

int SettingsAccess::ReadInt(SettingKey key) const {
    const SettingDef& def = SettingDefinition(key);
    Q_ASSERT_X(def.hasStaticDefault(), "SettingsAccess::ReadInt", "this key needs a run-time default");
    // A null default, reachable only when the assert is compiled out, becomes an empty string
    // before parsing.
    return ReadInt(key, StrToIntSafe(QString::fromLatin1(def.defaultText ? def.defaultText : "")));
}

int SettingsAccess::ReadInt(SettingKey key, int runtimeDefault) const {
    const SettingDef& def = SettingDefinition(key);
    return ini_.ReadInteger(def.sectionName(), def.keyName(), runtimeDefault);
}

bool SettingsAccess::ReadBool(SettingKey key) const {
    const SettingDef& def = SettingDefinition(key);
    Q_ASSERT(def.hasStaticDefault());
    // A Boolean default is held as "1" or "0" text; any nonzero number reads as true.
    const bool fallback = StrToIntSafe(QString::fromLatin1(def.defaultText ? def.defaultText : "")) != 0;
    return ini_.ReadBool(def.sectionName(), def.keyName(), fallback);
}

QString SettingsAccess::ReadString(SettingKey key) const {
    const SettingDef& def = SettingDefinition(key);
    return ini_.ReadString(def.sectionName(), def.keyName(), QString::fromUtf8(def.defaultText));
}

void SettingsAccess::WriteInt(SettingKey key, int value) {
    const SettingDef& def = SettingDefinition(key);
    ini_.WriteInteger(def.sectionName(), def.keyName(), value);
}

void SettingsAccess::WriteBool(SettingKey key, bool value) {
    const SettingDef& def = SettingDefinition(key);
    ini_.WriteBool(def.sectionName(), def.keyName(), value);
}

void SettingsAccess::WriteString(SettingKey key, const QString& value) {
    const SettingDef& def = SettingDefinition(key);
    ini_.WriteString(def.sectionName(), def.keyName(), value);
}

ListColours SettingsAccess::ReadDarkColor() const {
    return ListColoursFromSetting(ReadInt(SettingKey::DarkColor));
}

void SettingsAccess::WriteDarkColor(ListColours colours) {
    WriteInt(SettingKey::DarkColor, ListColoursToSetting(colours));
}

void SettingsAccess::ReadFont(FontSpec& font) const {
    LoadFont(ini_, SettingDefinition(SettingKey::Font).sectionName(), font);
}

void SettingsAccess::WriteFont(const FontSpec& font) {
    SaveFont(ini_, SettingDefinition(SettingKey::Font).sectionName(), font);
}

QStringList SettingsAccess::ReadRecentFiles() const {
    const QString section = Section(kSectionRecentFiles);
    // Count bounds the accepted indexes. With Count 3 and keys Item0, Item2 and Item5, Item5 is
    // dropped and the result holds the Item0 and Item2 values with no gap.
    const int count = ini_.ReadInteger(section, kCount, 0);
    // Walks the keys that are there rather than counting up to Count, so a huge Count costs nothing.
    std::map<int, QString> items;
    for (const QString& key : ini_.ReadSection(section)) {
        const int n = ItemIndex(key);
        // Keys such as "Item1" and "item01" give the same index; the first one that ReadSection
        // lists is kept.
        if (n < 0 || n >= count || items.count(n)) continue;
        const QString file = ini_.ReadString(section, key, QString());
        if (!file.isEmpty()) items.emplace(n, file);
    }
    QStringList files;
    // std::map iterates in index order, so the list follows the Item numbers rather than the order
    // of keys in the file.
    for (const auto& item : items)
        files.append(item.second);
    return files;
}

void SettingsAccess::WriteRecentFiles(const QStringList& files) {
    const QString section = Section(kSectionRecentFiles);
    // Erasing first removes Item keys left beyond the new Count by a longer list.
    ini_.EraseSection(section);
    ini_.WriteInteger(section, kCount, static_cast<int>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        ini_.WriteString(section, kItem + QString::number(i), files[i]);
}

QStringList SettingsAccess::ReadSpeakerNames() const {
    const QString section = Section(kSectionSpeakers);
    QStringList names;
    // Reading stops at the first missing number: keys 0, 1 and 3 yield two names.
    for (int i = 0; ini_.ValueExists(section, QString::number(i)); ++i)
        names.append(ini_.ReadString(section, QString::number(i), QString()));
    return names;
}

QString SettingsAccess::ReadSpeakerName(int index) const {
    return ini_.ReadString(Section(kSectionSpeakers), QString::number(index), QString());
}

void SettingsAccess::WriteSpeakerNames(const QStringList& names) {
    const QString section = Section(kSectionSpeakers);
    ini_.EraseSection(section);
    for (qsizetype i = 0; i < names.size(); ++i)
        ini_.WriteString(section, QString::number(i), names[i]);
}

// ---- Settings

void Settings::Read(const std::function<void(const SettingsAccess&)>& read) const {
    IniFile ini(path_);
    const SettingsAccess access(ini);
    read(access);
}

bool Settings::Write(const std::function<void(SettingsAccess&)>& write) {
    IniFile ini(path_);
    SettingsAccess access(ini);
    write(access);
    // The file is saved only after the callback returns, so a group of writes costs one save.
    if (ini.UpdateFile()) return true;
    const QString why = QStringLiteral("Settings not saved to ") + path_ + QStringLiteral(": ") + ini.errorString();
    LogIfEnabled(why);
    // Whatever happens to the window (closing, full disk), the operator can still read this.
    std::fprintf(stderr, "norvane: %s\n", qPrintable(why));
    std::fflush(stderr);
    return false;
}

int Settings::ReadInt(SettingKey key) const {
    IniFile ini(path_);
    // Each single-key read opens and parses the file again; Read groups several keys into one open
    // file.
    return SettingsAccess(ini).ReadInt(key);
}

int Settings::ReadInt(SettingKey key, int runtimeDefault) const {
    IniFile ini(path_);
    return SettingsAccess(ini).ReadInt(key, runtimeDefault);
}

bool Settings::ReadBool(SettingKey key) const {
    IniFile ini(path_);
    return SettingsAccess(ini).ReadBool(key);
}

QString Settings::ReadString(SettingKey key) const {
    IniFile ini(path_);
    return SettingsAccess(ini).ReadString(key);
}

bool Settings::WriteInt(SettingKey key, int value) {
    return Write([&](SettingsAccess& access) { access.WriteInt(key, value); });
}

bool Settings::WriteBool(SettingKey key, bool value) {
    return Write([&](SettingsAccess& access) { access.WriteBool(key, value); });
}

bool Settings::WriteString(SettingKey key, const QString& value) {
    return Write([&](SettingsAccess& access) { access.WriteString(key, value); });
}

// ---- Locations

QString SettingsFilePath(const QString& programPath) {
    // The location is worked out from the folder that holds the program, not from the program path
    // itself.
    return ProgramLayout::ForFolder(QFileInfo(programPath).absolutePath()).SettingsFile();
}

QString SettingsFilePath(const QString& programPath, const std::function<bool(const QString&)>& isWritable,
                         const QString& configHome) {
    return ProgramLayout::ForFolder(QFileInfo(programPath).absolutePath(), configHome, isWritable).SettingsFile();
}

QString VelmoriIniPath(const QString& programPath) {
    return ProgramLayout::ForFolder(QFileInfo(programPath).absolutePath()).UserFile(QStringLiteral("velmori.ini"));
}

int ReadVelmoriPort(const QString& velmoriIniPath) {
    return IniFile(velmoriIniPath).ReadInteger(QStringLiteral("Settings"), QStringLiteral("Port"), 8880);
}

}  // namespace nv
