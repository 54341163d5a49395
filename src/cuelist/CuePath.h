#pragma once
// File names inside cue records were often written on Windows: "\" separators, drive letters
// and a file system that ignores case. CuePathResolver finds such a name on this machine.
//
// It reads each folder it needs once and answers from that listing afterwards, and finds each
// folder a name passes through once, so checking the files of a large show costs one directory
// read per folder and one lookup per cue rather than one stat per cue. The
// listing is a snapshot: make a new resolver for each load.
//
// Threads: one resolver per thread.
#include <QHash>
#include <QString>
#include <QStringList>

namespace nv {

class CuePathResolver {
  public:
    explicit CuePathResolver(QString folder) : folder_(std::move(folder)) {}

    // "\" becomes "/"; a relative name is taken against the folder. When that file does not
    // exist, each component is looked up without regard to case, so "Sounds\Intro.WAV" finds
    // "sounds/intro.wav". A name written on Windows that still is not found is looked for under
    // the folder by the longest tail of its path that exists ("C:\Shows\Old\sounds\a.wav"
    // finds "sounds/a.wav" beside the show). Returns the path found, or the plain joined path
    // when nothing matches.
    QString Resolve(const QString& name);

    // Whether Resolve finds an existing regular file (or a link to one).
    bool FileExists(const QString& name);

    // The file under the folder named by the longest tail of `name`'s path, case-blind; empty
    // when no tail names a file. Only for names written on Windows, unless `anyPath`: the media
    // of a show moved between Linux machines are looked for the same way.
    QString FindByTail(const QString& name, bool anyPath = false);

  private:
    struct Entry {
        QString name;
        bool isDir = false;
        bool isFile = false;
    };
    struct Listing {
        bool readable = false;
        QHash<QString, Entry> exact;
        QStringList order;               // names in the order the folder listed them
        bool foldedBuilt = false;
        QHash<QString, QString> folded;  // lower-case name -> name on disk, made when first needed
    };

    QString Joined(const QString& name) const;
    const Listing& ListingOf(const QString& dir);
    // The entry for `name` in `dir`, exact or case-folded; nullptr when there is none.
    const Entry* Find(const QString& dir, const QString& name);
    struct Folder {
        bool found = false;
        QString path;  // as found on disk
    };
    // Every component of `path` as a folder, case-blind where the exact name is missing.
    Folder WalkFolders(const QString& path);
    QString Walk(const QString& path, bool& isFile);
    QString ByTail(const QString& name, bool& isFile, bool anyPath = false);

    QString folder_;
    QHash<QString, Listing> listings_;
    QHash<QString, Folder> folders_;  // folder as written -> as found
};

// One-off forms for callers that check a single name.
QString ResolveCuePath(const QString& name, const QString& folder);
bool CueFileExists(const QString& name, const QString& folder);

}  // namespace nv
