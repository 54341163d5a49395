#pragma once
// The recently used shows, newest first. Names are compared case-blind, as shows made on Windows
// name the same file in different cases. The list holds at most `max` + 1 entries: the limit is
// applied before the new entry goes to the front.
//
// Threads: any; a plain value.
#include <QString>
#include <QStringList>

namespace nv {

class RecentFiles {
  public:
    explicit RecentFiles(int max = 8) : max_(max) {}

    void SetMax(int max) { max_ = max; }
    void SetItems(QStringList items);
    const QStringList& Items() const { return items_; }

    // Moves `path` to the front (adding it when new); the oldest entries beyond the limit go.
    void Add(const QString& path);
    void Remove(const QString& path);

    // The menu caption of entry `index`: its 1-based position in hexadecimal, " - ", and the path
    // with every "&" doubled so the menu shows it rather than making a shortcut of it.
    static QString MenuCaption(int index, const QString& path);

  private:
    int max_;
    QStringList items_;
};

}  // namespace nv
