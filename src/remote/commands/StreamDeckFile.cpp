/*
 * Builds the two CR LF lines of the Stream Deck label and writes them over the label file.
 * Contents does only the text, and SendStreamDeck builds the bytes with it and then creates the
 * folder, truncates the file and writes. Any failure to open, write, flush or close becomes a
 * StreamDeckFileError.
 */
#include "remote/commands/StreamDeckFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "support/Win1252.h"

namespace nv {

StreamDeckFile::StreamDeckFile(QString path) : path_(std::move(path)) {}

QByteArray StreamDeckFile::Contents(int mode, int selectedRow, const QString& cueCallKey) {
    QString first;
    QString second;
    if (mode == ShowRowNumber) {
        first = QStringLiteral("Cue");
        // The row is widened before adding one, so a selectedRow of INT_MAX gives 2147483648
        // instead of overflowing; row 0 shows as "Cue" then "1".
        second = QString::number(static_cast<qint64>(selectedRow) + 1);
    } else if (mode == ShowCueCall) {
        const QString call = cueCallKey.toUpper();
        // The first character, kept whole when it is a surrogate pair.
        const qsizetype split =
            call.isEmpty()
                ? 0
                : (call.size() > 1 && call[0].isHighSurrogate() && call[1].isLowSurrogate() ? 2 : 1);
        // For a key "q12", upper-cased to "Q12", split is 1, so the lines are "Q" and "12"; an
        // empty key gives two empty lines.
        first = call.left(split);
        second = call.mid(split);
    } else {
        return {};
    }
    // Each part is converted separately and the CR LF bytes are appended as plain ASCII after each
    // one.
    QByteArray bytes = ToAnsi(first);
    bytes.append("\r\n");
    bytes.append(ToAnsi(second));
    bytes.append("\r\n");
    return bytes;
}

void StreamDeckFile::SendStreamDeck(int mode, int selectedRow, const QString& cueCallKey) const {
    if (mode != ShowRowNumber && mode != ShowCueCall) return;
    const QByteArray bytes = Contents(mode, selectedRow, cueCallKey);
    // An installed program keeps it in the user's configuration folder, which may not exist yet.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StreamDeckFileError("Cannot create " + path_.toStdString() + ": " +
                                  file.errorString().toStdString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw StreamDeckFileError("Write error on " + path_.toStdString() + ": " +
                                  file.errorString().toStdString());
    // Close is checked separately because an error on the final write to disk can still show up
    // here after a successful flush.
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw StreamDeckFileError("Write error on " + path_.toStdString() + ": " +
                                  file.errorString().toStdString());
}

}  // namespace nv
