#pragma once
// The operator port of the program without a window: every message goes to the log and to
// standard error, and every question takes its default answer (which is logged with it). A text
// question has nobody to type an answer, so it is cancelled (logged as well); so
// is a file chooser.
//
// Threads: main thread only.
#include <QString>
#include <cstdio>

#include "support/OperatorPort.h"

namespace nv {

class HeadlessOperator : public OperatorPort {
  public:
    // Notices go to `out` as they are shown (repeats folded, as in the window's status row).
    explicit HeadlessOperator(std::FILE* out = stderr);
    MsgButton MessageDlg(const OperatorMessage& message) override;
    std::optional<QString> InputQuery(const QString& title, const QString& prompt,
                                      const QString& initial) override;
    QStringList ChooseFiles(const FileQuestion& question) override;
    void SetCaption(const QString& caption) override { caption_ = caption; }
    void SetCueListEnabled(bool) override {}
    const QString& Caption() const { return caption_; }
    // The next question is answered with `answer` instead of its default (the operator at the
    // terminal has already said so, as with "delete LINE").
    void AnswerNext(MsgButton answer) { next_ = answer; }

    // The message as one line: texts use "\n\r" and "\r" as line breaks.
    static QString OneLine(const OperatorMessage& message);

  private:
    std::FILE* out_;
    QString caption_;
    MsgButton next_ = mbNone;
};

}  // namespace nv
