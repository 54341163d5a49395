#pragma once
// The free commands typed into OSC and mixer cues, kept for the editor's list of recent commands:
// at most twelve per kind, the newest first, in a small settings file of the user's (not beside
// the show: they belong to the operator, not to one show).
//
// Threads: main thread only.
#include <QString>
#include <QStringList>

namespace nv {

class RecentCommands {
  public:
    static constexpr int kMax = 12;

    // `path` is the file; an empty path keeps nothing.
    explicit RecentCommands(QString path = {}) : path_(std::move(path)) {}

    // Kind "9" (OSC) or "10" (mixer); other kinds have no list.
    void Add(const QString& kind, const QString& command);
    // The stored commands of the kind, sorted.
    QStringList List(const QString& kind) const;

    // The file under the user's configuration folder.
    static QString DefaultPath();

  private:
    static QString Section(const QString& kind);
    QString path_;
};

}  // namespace nv
