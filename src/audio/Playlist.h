#pragma once
// A playlist cue's ".m3u" file: one file per line (ANSI text), "#EXT" lines ignored. Opening it
// finds the first entry that exists; the lines after it stay available for the playlist's
// follow-on entries.
//
// Entries are lower-cased as they are read (playlists come from Windows, where case does not
// matter) and found without regard to case: a relative entry is looked up next to the playlist
// first, then in the cue file's folder.
//
// Threads: main thread only.
#include <QString>
#include <QStringList>

namespace nv {

class OperatorPort;

class Playlist {
  public:
    explicit Playlist(OperatorPort& op) : op_(op) {}

    // Opens `Filename` and reads up to its first playable entry, reporting every missing one.
    // True when an entry was found; otherwise PlaylistEntry holds the last line read.
    bool Playplaylist(const QString& Filename, const QString& cueFolder);

    // The entry after the current one, skipping "#EXT" and empty lines.
    enum class Next { Found, Missing, End };
    Next ReadNext();
    // Back to the first line that is no "#EXT" line, found or not (a looping playlist).
    bool Restart();

    // Whether an entry line ("#EXT" and empty lines do not count) follows the current entry.
    bool HasMoreLines() const;
    void Close();

    QString PlaylistFile;
    QString PlaylistEntry;  // the entry's line, lower-cased
    QString EntryPath;      // the entry found on this machine
    bool PlaylistAtEnd = false;

  private:
    QString Find(const QString& entry) const;

    OperatorPort& op_;
    QString cueFolder_;
    QStringList lines_;
    qsizetype next_ = 0;
};

}  // namespace nv
