// libFuzzer target for the ini reader and writer (IniFile), on text given in memory. Besides "no
// crash, no sanitizer report" it checks what the settings rely on:
//  - text that is only read is saved back byte for byte (after the UTF-8 byte-order mark);
//  - the saved text reads back to the same sections, keys and values;
//  - after writing one key (section, key and value taken from the input), the saved text reads
//    back with that value and every other key unchanged; the same after erasing a section or
//    deleting a key.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "support/IniFile.h"

namespace {

using nv::IniFile;

// A failed property names its line before the abort that libFuzzer reports.
void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "property failed at line %d\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

const QByteArray kBom("\xEF\xBB\xBF", 3);
const QString kPath = QStringLiteral("/nonexistent/fuzz.ini");

// Every readable (section, key) with its value, names folded to lower case as the reader compares.
using Values = std::map<std::pair<QString, QString>, QString>;

Values AllValues(const IniFile& ini) {
    Values values;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            values[{section.toCaseFolded(), key.toCaseFolded()}] = ini.ReadString(section, key, QString());
    return values;
}

// Names as the reader compares them: blanks and byte-order marks around them dropped, case ignored.
QString Bare(QString name) {
    for (;;) {
        const QString t = name.trimmed();
        QString u = t;
        while (u.startsWith(QChar(0xFEFF)))
            u.remove(0, 1);
        while (u.endsWith(QChar(0xFEFF)))
            u.chop(1);
        if (u == name) return name;
        name = u;
    }
}

bool SameName(const QString& a, const QString& b) {
    return Bare(a).compare(Bare(b), Qt::CaseInsensitive) == 0;
}

// Every value of `before` is in `after` unchanged, except those of `section` (all keys when `key`
// is null); `after` has no key that `before` lacked, except that one.
void CheckOthersKept(const Values& before, const Values& after, const QString& section, const QString* key) {
    const auto exempt = [&](const std::pair<QString, QString>& id) {
        return SameName(id.first, section) && (key == nullptr || SameName(id.second, *key));
    };
    for (const auto& [id, value] : before) {
        if (exempt(id)) continue;
        const auto it = after.find(id);
        Check(it != after.end() && it->second == value);
    }
    for (const auto& [id, value] : after)
        Check(exempt(id) || before.count(id) == 1);
}

// Up to three pieces of the input after its first 0x00 byte, split at 0x01: section, key, value.
QStringList Pieces(const QByteArray& input) {
    const qsizetype zero = input.indexOf('\0');
    if (zero < 0) return {};
    const QList<QByteArray> parts = input.mid(zero + 1).split('\x01');
    QStringList out;
    for (const QByteArray& p : parts)
        out << QString::fromUtf8(p);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniFile ini(kPath, input);
    const Values values = AllValues(ini);

    const bool utf16 = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF");
    if (!utf16) Check(ini.Contents() == (input.startsWith(kBom) ? input : kBom + input));
    const IniFile again(kPath, ini.Contents());
    Check(AllValues(again) == values);
    Check(again.Contents() == ini.Contents());

    // Typed reads never fail, whatever the value.
    for (const auto& [id, value] : values) {
        (void)ini.ReadInteger(id.first, id.second, 7);
        (void)ini.ReadBool(id.first, id.second, true);
    }

    const QStringList pieces = Pieces(input);
    if (pieces.size() < 2) return 0;
    const QString& section = pieces[0];
    const QString& key = pieces[1];
    const QString value = pieces.size() > 2 ? pieces[2] : QString();

    IniFile written(kPath, input);
    if (written.WriteString(section, key, value)) {
        const IniFile saved(kPath, written.Contents());
        QString expected = value;
        expected.replace(u'\r', u' ').replace(u'\n', u' ');
        Check(saved.ReadString(section, key, QStringLiteral("\x01missing")) == expected.trimmed());
        CheckOthersKept(values, AllValues(saved), section, &key);
    } else {
        Check(written.Contents() == ini.Contents());
    }

    IniFile erased(kPath, input);
    erased.EraseSection(section);
    const IniFile erasedSaved(kPath, erased.Contents());
    Check(!erasedSaved.SectionExists(section));
    CheckOthersKept(values, AllValues(erasedSaved), section, nullptr);

    IniFile deleted(kPath, input);
    deleted.DeleteKey(section, key);
    const IniFile deletedSaved(kPath, deleted.Contents());
    Check(!deletedSaved.ValueExists(section, key));
    CheckOthersKept(values, AllValues(deletedSaved), section, &key);
    return 0;
}
