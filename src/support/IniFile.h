#pragma once
// A text ini file held in memory: "[Section]" header lines followed by "key=value" lines.
//
// Every use is short: construct from a path (the file is read at once), read or write keys, call
// UpdateFile to save, drop the object. Nothing stays open between uses.
//
// Format:
// - UTF-8, read with or without a byte-order mark, always written with one. A file that starts with
//   a UTF-16 byte-order mark is read too and saved back as UTF-8. A line that is not valid UTF-8 is
//   read as Windows-1252, which is what older Windows editors leave behind.
// - Section and key names are compared without regard to case and may contain blanks
//   ("Mixer Port"). Blanks around names and values are dropped, and so is a byte-order mark at
//   either end of a name; values are otherwise plain text,
//   with no quoting or escapes.
// - Lines starting with ';' or '#' are comments. Lines without '=' and binary junk are kept but
//   never read as keys. A '[' line without its closing ']' starts a section that nothing can name,
//   so the keys under it are not mistaken for keys of the section above.
// - When a section name or key appears twice, the first one is read and the first one is written.
// - Every line that this object did not change is written back byte for byte and in its place,
//   line ends included: comments, blank lines, unknown keys and sections survive a save.
//
// Threads: an IniFile is a plain value with no locking; use one object from one thread at a time.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace nv {

class IniFile {
  public:
    // Reads the file. A missing file gives an empty ini; the first UpdateFile creates it, and its
    // folder when that does not exist yet.
    explicit IniFile(QString path);
    // An ini whose text is already in memory, as if read from `path`; UpdateFile saves to `path`.
    IniFile(QString path, const QByteArray& contents);

    const QString& path() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value when it is a decimal integer, else the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Any integer value: non-zero is true. A value that is not an integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // A value containing line breaks is stored with each break replaced by a blank: a value can
    // never add lines (or keys) to the file. Returns false, changing nothing, when the section or
    // key name cannot be stored as such (empty, or holding a line break, "=" for a key, or "]"
    // for a section).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);  // "1" / "0"

    // Removes every header of the section together with all lines under it.
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The keys of the section in file order, each name once, spelled as in the file.
    QStringList ReadSection(const QString& section) const;
    // The section names in file order, each once.
    QStringList ReadSections() const;

    // The text that UpdateFile would save: a UTF-8 byte-order mark, then every line.
    QByteArray Contents() const;

    // True when something was written since the file was read or last saved.
    bool IsModified() const { return modified_; }

    // Saves the file when it was changed, through AtomicFileWriter: a kill at any moment leaves
    // the old file or the new one whole, and the file keeps its mode. The folder must let a new
    // file be created beside it.
    // Returns false, with errorString() set, when the file could not be written, or when it
    // existed but could not be read: writing then would replace settings that were never seen.
    bool UpdateFile();
    QString errorString() const { return error_; }

  private:
    enum class Kind { Other, Section, BrokenSection, Key };
    struct Line {
        QByteArray raw;     // the bytes as read, line end excluded; rebuilt when the line changes
        QByteArray ending;  // "\r\n", "\n", "\r", or empty for a last line without one
        Kind kind = Kind::Other;
        QString name;   // section name or key, blanks trimmed
        QString value;  // key lines only, blanks trimmed
    };
    using Span = std::pair<std::size_t, std::size_t>;  // [header, end) of one section occurrence

    void Parse(const QByteArray& bytes);
    static Line ParseLine(QByteArray raw, QByteArray ending);
    std::vector<Span> Spans(const QString& section) const;
    const Line* FindKey(const QString& section, const QString& key) const;
    QByteArray NewLineEnding() const;
    void EnsureLastLineEnded();

    QString path_;
    std::vector<Line> lines_;
    bool modified_ = false;
    bool unreadable_ = false;
    QString error_;
};

}  // namespace nv
