#include "editor/PlaylistFile.h"

#include <QDir>

#include "show/FileKinds.h"
#include "support/AtomicFileWriter.h"
#include "support/Win1252.h"

namespace nv {

bool WritePlaylistOfFolder(const QString& folder, const QString& name, QString* error) {
    const QDir dir(folder);
    QByteArray text;
    int count = 0;
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (file.compare(name, Qt::CaseInsensitive) == 0 || !IsSound(file)) continue;
        text += ToAnsi(file) + "\r\n";
        ++count;
    }
    if (count == 0) {
        *error = QStringLiteral("no sound files in the folder");
        return false;
    }
    return AtomicFileWriter::WriteFile(dir.filePath(name), text, error);
}

}  // namespace nv
