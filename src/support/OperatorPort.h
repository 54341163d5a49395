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
    // While an input from outside is being handled (a FromOutside scope is open), a message that only
    // tells (no choice but OK) becomes a notice instead: the sender never waits on a box, and the
    // commands after it are not held. Questions are still asked: they decide what happens to the
    // operator's show, and only the operator can answer them.
    MsgButton MessageDlg(const OperatorMessage& message) {
        if (outside_ > 0 && (message.buttons == mbOK || message.buttons == mbNone)) {
            TellAsNotice(message);
            return mbOK;
        }
        return ShowMessage(message);
    }

    // Open while the show handles a command or trigger from a remote input or a peer (OSC, web,
    // MIDI, MSC, time code, sync, lighting). Scopes nest; the nested event loops a command runs
    // (preparing a row, a chain's wait) are inside it, so a plain message raised by the operator
    // meanwhile goes to the status row too, which loses nothing.
    class FromOutside {
      public:
        explicit FromOutside(OperatorPort& port) : port_(port) { ++port_.outside_; }
        ~FromOutside() { --port_.outside_; }
        FromOutside(const FromOutside&) = delete;
        FromOutside& operator=(const FromOutside&) = delete;

      private:
        OperatorPort& port_;
    };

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

  protected:
    // The view's modal message: the button the operator chose.
    virtual MsgButton ShowMessage(const OperatorMessage& message) = 0;

  private:
    void TellAsNotice(const OperatorMessage& m) {
        QString text = m.text;
        text.replace(QStringLiteral("\n\r"), QStringLiteral(" "));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const NoticeLevel level = m.kind == MsgKind::Error     ? NoticeLevel::Error
                                  : m.kind == MsgKind::Warning ? NoticeLevel::Warning
                                                               : NoticeLevel::Info;
        Notice(m.title.trimmed(), m.title.trimmed() + QStringLiteral(": ") + text.simplified(), level);
    }

    StatusNotices notices_;
    int outside_ = 0;
};

}  // namespace nv
