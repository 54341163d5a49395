#pragma once
// The one way the show logic reaches the operator: message dialogs, questions, and the few window
// properties it sets directly. The desktop program implements it with Qt widgets, the headless
// program logs and answers each question with its default button, and tests use a scripted fake
// that records every message and answers from a queue.
//
// Threads: main thread only.
#include <QString>
#include <QStringList>
#include <optional>

#include "support/StatusNotices.h"

namespace nv {

enum class MsgKind { Warning, Error, Information, Confirmation };

// A button set is a combination of these bits; a dialog's answer is one of them.
enum MsgButton : unsigned {
    mbNone = 0,
    mbOK = 1u << 0,
    mbCancel = 1u << 1,
    mbYes = 1u << 2,
    mbNo = 1u << 3,
};
using MsgButtons = unsigned;

// What a file chooser asks for.
enum class FileChoice { Open, OpenMany, Save, Folder };

struct FileQuestion {
    FileChoice kind = FileChoice::Open;
    QString title;
    QString folder;         // where the chooser starts
    QString name;           // the name proposed (Save)
    QString filter;         // "Cue Files (*.cue)|*.CUE|All Files|*.*": caption|patterns pairs
    QString defaultSuffix;  // added to a saved name without one ("csv")
};

struct OperatorMessage {
    QString title;
    QString text;
    MsgKind kind = MsgKind::Information;
    MsgButtons buttons = mbOK;
    MsgButton defaultButton = mbOK;
};

class OperatorPort {
  public:
    virtual ~OperatorPort() = default;

    // Shows a modal message and returns the button the operator chose. Texts keep the "\n\r" and
    // "\r" line breaks they are given; a view turns them into its own line breaks.
    virtual MsgButton MessageDlg(const OperatorMessage& message) = 0;

    // Asks the operator for one line of text in a box titled `title`, the edit pre-filled with
    // `initial`. The text entered, or std::nullopt when the operator cancels. A port that cannot
    // ask anyone answers std::nullopt, as a cancel changes nothing.
    virtual std::optional<QString> InputQuery(const QString& title, const QString& prompt,
                                              const QString& initial) {
        return std::nullopt;
    }

    // Asks for files or a folder: the full paths chosen (one for Open, Save and Folder), or an
    // empty list when the operator cancels. A port that cannot ask anyone answers empty.
    virtual QStringList ChooseFiles(const FileQuestion& question) { return {}; }

    // Main window caption.
    virtual void SetCaption(const QString& caption) = 0;

    // Whether the operator can click in the cue list (its group box is greyed out when no file is
    // open).
    virtual void SetCueListEnabled(bool enabled) = 0;

    // Tells the operator without waiting for anybody: a problem a peer or a remote input caused (which
    // must never open a modal box or hold later commands), or what a part of the program does now.
    // Logged, folded per kind (StatusNotices) and shown by the port's view in its status row.
    bool Notice(const QString& kind, const QString& text, NoticeLevel level = NoticeLevel::Warning) {
        return notices_.Post(kind, text, level);
    }
    StatusNotices& Notices() { return notices_; }

    // Shorthands for the common shapes.
    void ShowError(const QString& title, const QString& text) {
        MessageDlg({title, text, MsgKind::Error, mbOK, mbOK});
    }
    void ShowInformation(const QString& title, const QString& text) {
        MessageDlg({title, text, MsgKind::Information, mbOK, mbOK});
    }

  private:
    StatusNotices notices_;
};

}  // namespace nv
