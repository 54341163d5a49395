#pragma once
// The label file a Stream Deck's own software shows on a key: which cue comes next, as the row
// number or as the cue call. Two lines, each ended with CR LF, in Windows-1252.
//
// Threads: main thread only (called at the end of preparing a cue).
#include <QString>
#include <stdexcept>

namespace nv {

// Raised when the label file cannot be written; it ends the preparation step and reaches the
// program's general error handler like any other file error.
class StreamDeckFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class StreamDeckFile {
  public:
    // The Stream Deck setting's values.
    enum Mode { NotUsed = 0, ShowRowNumber = 1, ShowCueCall = 2 };

    // `path` is the label file ("SDbutton.txt" in the program folder).
    explicit StreamDeckFile(QString path);

    const QString& Path() const { return path_; }

    // Rewrites the file for the selected cue: mode 1 writes "Cue" and the line number
    // (`selectedRow` + 1), mode 2 the upper-cased cue call split after its first character. Any
    // other mode leaves the file alone. Throws StreamDeckFileError when the file cannot be written.
    void SendStreamDeck(int mode, int selectedRow, const QString& cueCallKey) const;

    // The two lines as written for a mode of 1 or 2 (empty for any other mode).
    static QByteArray Contents(int mode, int selectedRow, const QString& cueCallKey);

  private:
    QString path_;
};

}  // namespace nv
