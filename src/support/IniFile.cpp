/*
 * Keeps an ini file as a list of lines, each with its raw bytes and its own ending, so that saving
 * changes only the lines that were written to. Parse splits the bytes at CR, LF or CRLF and
 * classifies each line as section, broken section, key or other. Spans finds each occurrence of a
 * section as a range of lines, and every lookup, write and delete walks those ranges, comparing
 * names without regard to case. Writes set modified_, and UpdateFile saves only when something
 * changed and the file could be read.
 */
#include "support/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "support/AtomicFileWriter.h"
#include "support/Conversions.h"
#include "support/Win1252.h"

namespace nv {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

// Text of a file that starts with a UTF-16 byte-order mark, re-encoded as UTF-8 so that one line
// parser serves every file. Any other file is returned without its UTF-8 mark.
QByteArray AsUtf8(const QByteArray& bytes) {
    // A UTF-8 mark is simply cut off; text starting with FF FE or FE FF is decoded as UTF-16, so a
    // later save writes it as UTF-8.
    if (bytes.startsWith(kUtf8Bom)) return bytes.mid(kUtf8Bom.size());
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (!le && !be) return bytes;
    QStringDecoder decode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    const QString text = decode(bytes.mid(2));
    return text.toUtf8();
}

QString DecodeLine(const QByteArray& raw) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(raw);
    // Decided line by line: bytes that are not valid UTF-8 go to FromAnsi instead, so a file
    // mixing both encodings keeps every line readable.
    if (utf8.hasError()) return FromAnsi(raw);
    return text;
}

// A section or key name as compared and stored: without the blanks around it, and without a
// byte-order mark at either end. The line decoder drops a mark at the start of a line (files
// pasted together keep their marks), so a name written with one would not read back.
QString NameOf(const QString& name) {
    qsizetype begin = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    while (begin < end && blank(name[begin]))
        ++begin;
    while (end > begin && blank(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

// A line break in a value would split it into two lines on reading, so each CR and LF becomes a
// blank: "a\r\nb" becomes "a  b".
QString OneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {
    QFile file(path_);
    if (!file.exists()) return;
    // A file that exists but cannot be opened is marked unreadable, so UpdateFile will not replace
    // it with only the keys written since.
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        error_ = QStringLiteral("%1 could not be read, so it is not overwritten: %2")
                     .arg(path_, file.errorString());
        return;
    }
    Parse(AsUtf8(file.readAll()));
}

IniFile::IniFile(QString path, const QByteArray& contents) : path_(std::move(path)) {
    Parse(AsUtf8(contents));
}

void IniFile::Parse(const QByteArray& bytes) {
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        // CRLF is one two-byte ending, a lone CR or LF a one-byte ending: "a\r\nb\nc" gives a with
        // CRLF, b with LF and c with none.
        qsizetype endLen = (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        lines_.push_back(ParseLine(bytes.mid(start, i - start), bytes.mid(i, endLen)));
        i += endLen - 1;
        start = i + 1;
    }
    if (start < n) lines_.push_back(ParseLine(bytes.mid(start), QByteArray()));
}

IniFile::Line IniFile::ParseLine(QByteArray raw, QByteArray ending) {
    Line line;
    line.raw = std::move(raw);
    line.ending = std::move(ending);
    const QString text = DecodeLine(line.raw).trimmed();
    // Blank and comment lines keep the default kind and count as neither section nor key.
    if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#')) return line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        // A '[' without ']' still bounds the section before it in Spans, but no lookup can match
        // it.
        if (close < 0) {
            line.kind = Kind::BrokenSection;
        } else {
            line.kind = Kind::Section;
            // Text after ']' is ignored: "[Main] x" names the section Main.
            line.name = NameOf(text.mid(1, close - 1));
        }
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    // No '=', or '=' as the first character, means there is no name. "a=b=c" gives key a with
    // value "b=c".
    if (eq <= 0) return line;
    line.name = NameOf(text.left(eq));
    if (line.name.isEmpty()) return line;
    line.kind = Kind::Key;
    line.value = text.mid(eq + 1).trimmed();
    return line;
}

// Each occurrence gives the header index and the index after its last line, in file order; a
// section name repeated in the file yields several spans.
std::vector<IniFile::Span> IniFile::Spans(const QString& section) const {
    std::vector<Span> spans;
    const QString wanted = NameOf(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || !SameName(lines_[i].name, wanted)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section &&
               lines_[end].kind != Kind::BrokenSection)
            ++end;
        spans.emplace_back(i, end);
        i = end - 1;
    }
    return spans;
}

// The first match in file order wins, so a key repeated across occurrences reads as its first
// value.
const IniFile::Line* IniFile::FindKey(const QString& section, const QString& key) const {
    const QString wanted = NameOf(key);
    for (const auto& [begin, end] : Spans(section)) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, wanted)) return &lines_[i];
        }
    }
    return nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Line* line = FindKey(section, key);
    return line ? line->value : defaultValue;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const Line* line = FindKey(section, key);
    int value = 0;
    // A present but non-integer value such as "yes" or "1.5" gives the default, not 0.
    return line && TryStrToInt(line->value, value) ? value : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    // Any integer other than 0 is true; "true" is not an integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// New lines copy the first ending found, so a CRLF file stays CRLF; a file with no endings gets
// LF.
QByteArray IniFile::NewLineEnding() const {
    for (const Line& line : lines_) {
        if (!line.ending.isEmpty()) return line.ending;
    }
    return QByteArrayLiteral("\n");
}

void IniFile::EnsureLastLineEnded() {
    if (!lines_.empty() && lines_.back().ending.isEmpty()) lines_.back().ending = NewLineEnding();
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = NameOf(section);
    const QString keyName = NameOf(key);
    // Names that would read back differently are refused: ']' would end the header early, '='
    // would split the key, and a leading '[', ';' or '#' would turn the line into a header or
    // comment.
    if (sectionName.isEmpty() || HasLineBreak(sectionName) || sectionName.contains(u']')) return false;
    if (keyName.isEmpty() || HasLineBreak(keyName) || keyName.contains(u'=') || keyName.startsWith(u'[') ||
        keyName.startsWith(u';') || keyName.startsWith(u'#'))
        return false;
    const QString text = OneLine(value);

    const std::vector<Span> spans = Spans(sectionName);
    for (const auto& [begin, end] : spans) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            Line& line = lines_[i];
            if (line.kind != Kind::Key || !SameName(line.name, keyName)) continue;
            // An unchanged trimmed value returns true without setting modified_, so it causes no
            // save.
            if (line.value == text.trimmed()) return true;
            // Only this line's bytes are rebuilt, in UTF-8, from the stored name and the untrimmed
            // text; every other line keeps its original bytes.
            line.raw = (line.name + u'=' + text).toUtf8();
            line.value = text.trimmed();
            modified_ = true;
            return true;
        }
    }

    Line added;
    added.kind = Kind::Key;
    added.name = keyName;
    added.value = text.trimmed();
    added.raw = (keyName + u'=' + text).toUtf8();
    EnsureLastLineEnded();
    added.ending = NewLineEnding();

    if (!spans.empty()) {
        // After the last key of the section's first occurrence, so trailing comments and the blank
        // line before the next section stay where they are.
        auto [begin, end] = spans.front();
        // at stays just after the header when this occurrence has no keys.
        std::size_t at = begin + 1;
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (lines_[i].kind == Kind::Key) at = i + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    } else {
        // A new section after non-blank text gets a blank line before its header.
        if (!lines_.empty() && !DecodeLine(lines_.back().raw).trimmed().isEmpty()) {
            lines_.push_back(Line{QByteArray(), added.ending, Kind::Other, QString(), QString()});
        }
        Line header;
        header.kind = Kind::Section;
        header.name = sectionName;
        header.raw = (u'[' + sectionName + u']').toUtf8();
        header.ending = added.ending;
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(added));
    }
    modified_ = true;
    return true;
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::EraseSection(const QString& section) {
    const std::vector<Span> spans = Spans(section);
    // Spans are erased from the last backwards so that earlier indices stay valid; each span
    // includes its header and any comments.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(it->first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(it->second));
    }
    if (!spans.empty()) modified_ = true;
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
    const QString wanted = NameOf(key);
    const std::vector<Span> spans = Spans(section);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        // Walks each span backwards so that an erase does not shift lines still to be checked;
        // every duplicate of the key goes.
        for (std::size_t i = it->second; i-- > it->first + 1;) {
            if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, wanted)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                modified_ = true;
            }
        }
    }
}

bool IniFile::SectionExists(const QString& section) const {
    return !Spans(section).empty();
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return FindKey(section, key) != nullptr;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList keys;
    for (const auto& [begin, end] : Spans(section)) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            // Each name keeps the spelling of its first appearance; later variants in another case
            // are dropped.
            if (lines_[i].kind == Kind::Key && !keys.contains(lines_[i].name, Qt::CaseInsensitive))
                keys.append(lines_[i].name);
        }
    }
    return keys;
}

QStringList IniFile::ReadSections() const {
    QStringList sections;
    for (const Line& line : lines_) {
        if (line.kind == Kind::Section && !sections.contains(line.name, Qt::CaseInsensitive))
            sections.append(line.name);
    }
    return sections;
}

QByteArray IniFile::Contents() const {
    QByteArray bytes = kUtf8Bom;
    for (const Line& line : lines_) {
        bytes += line.raw;
        bytes += line.ending;
    }
    return bytes;
}

bool IniFile::UpdateFile() {
    // An unreadable file is never overwritten, and an unmodified one counts as saved.
    if (unreadable_) return false;
    if (!modified_) return true;

    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        error_ = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    // error_ is handed to the writer to report into; modified_ stays set, so a later call tries
    // again.
    if (!AtomicFileWriter::WriteFile(path_, Contents(), &error_)) return false;
    modified_ = false;
    error_.clear();
    return true;
}

}  // namespace nv
