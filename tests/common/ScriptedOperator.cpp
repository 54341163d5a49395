#include "ScriptedOperator.h"

namespace nv::test {

MsgButton ScriptedOperator::MessageDlg(const OperatorMessage& message) {
    messages_.push_back(message);
    if (answers_.empty()) return message.defaultButton;
    MsgButton b = answers_.front();
    answers_.pop_front();
    return b;
}

std::optional<QString> ScriptedOperator::InputQuery(const QString& title, const QString& prompt,
                                                    const QString& initial) {
    questions_.push_back({title, prompt, initial});
    if (textAnswers_.empty()) return initial;
    std::optional<QString> answer = std::move(textAnswers_.front());
    textAnswers_.pop_front();
    return answer;
}

QStringList ScriptedOperator::titles() const {
    QStringList out;
    for (const auto& m : messages_)
        out << m.title;
    return out;
}

}  // namespace nv::test
