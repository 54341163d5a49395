#pragma once
// The operator port for tests: records every message and answers questions from a queue. A
// question asked with an empty queue gets its default button, so an unexpected question shows up
// in the recorded messages rather than hanging or crashing the test. Text questions (InputQuery)
// are recorded in their own list and answered from their own queue; with that queue empty they get
// the default button, OK, and so the initial text.
#include <deque>
#include <optional>
#include <vector>

#include "support/OperatorPort.h"

namespace nv::test {

// One text question as asked.
struct InputQuestion {
    QString title;
    QString prompt;
    QString initial;
};

class ScriptedOperator : public OperatorPort {
  public:
    void SetCaption(const QString& caption) override { caption_ = caption; }
    void SetCueListEnabled(bool enabled) override { cueListEnabled_ = enabled; }

    std::optional<QString> InputQuery(const QString& title, const QString& prompt,
                                      const QString& initial) override;

    // File choosers are recorded and answered from their own queue; an empty queue cancels.
    QStringList ChooseFiles(const FileQuestion& question) override {
        fileQuestions_.push_back(question);
        if (fileAnswers_.empty()) return {};
        QStringList a = fileAnswers_.front();
        fileAnswers_.pop_front();
        return a;
    }
    void AnswerFiles(QStringList paths) { fileAnswers_.push_back(std::move(paths)); }
    const std::vector<FileQuestion>& fileQuestions() const { return fileQuestions_; }

    void Answer(MsgButton b) { answers_.push_back(b); }
    // The next text question's answer; std::nullopt stands for Cancel.
    void AnswerText(std::optional<QString> text) { textAnswers_.push_back(std::move(text)); }
    const std::vector<InputQuestion>& questions() const { return questions_; }

    const std::vector<OperatorMessage>& messages() const { return messages_; }
    QStringList titles() const;
    const QString& caption() const { return caption_; }
    bool cueListEnabled() const { return cueListEnabled_; }
    void Clear() { messages_.clear(); }

  protected:
    MsgButton ShowMessage(const OperatorMessage& message) override;

  private:
    std::deque<MsgButton> answers_;
    std::deque<std::optional<QString>> textAnswers_;
    std::vector<InputQuestion> questions_;
    std::deque<QStringList> fileAnswers_;
    std::vector<FileQuestion> fileQuestions_;
    std::vector<OperatorMessage> messages_;
    QString caption_;
    bool cueListEnabled_ = false;
};

}  // namespace nv::test
