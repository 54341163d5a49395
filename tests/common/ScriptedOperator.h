#pragma once
// The operator port for tests: records every message and answers questions from a queue. A
// question asked with an empty queue gets its default button, so an unexpected question shows up
// in the recorded messages rather than hanging or crashing the test.
#include <deque>
#include <vector>

#include "support/OperatorPort.h"

namespace nv::test {

class ScriptedOperator : public OperatorPort {
  public:
    MsgButton MessageDlg(const OperatorMessage& message) override;
    void SetCaption(const QString& caption) override { caption_ = caption; }
    void SetCueListEnabled(bool enabled) override { cueListEnabled_ = enabled; }

    void Answer(MsgButton b) { answers_.push_back(b); }

    const std::vector<OperatorMessage>& messages() const { return messages_; }
    QStringList titles() const;
    const QString& caption() const { return caption_; }
    bool cueListEnabled() const { return cueListEnabled_; }
    void Clear() { messages_.clear(); }

  private:
    std::deque<MsgButton> answers_;
    std::vector<OperatorMessage> messages_;
    QString caption_;
    bool cueListEnabled_ = false;
};

}  // namespace nv::test
