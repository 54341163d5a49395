/*
 * Answers the operator port from queues the test fills, recording each message and text question
 * before it answers.
 */
#include "ScriptedOperator.h"

namespace nv::test {

MsgButton ScriptedOperator::ShowMessage(const OperatorMessage& message) {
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
    // An empty optional at the front stands for Cancel. It is popped like any other answer, so one
    // queued Cancel answers exactly one question.
    const bool cancelled = !textAnswers_.front().has_value();
    const QString text = textAnswers_.front().value_or(QString());
    textAnswers_.pop_front();
    if (cancelled) return std::nullopt;
    return text;
}

QStringList ScriptedOperator::titles() const {
    QStringList out;
    for (const auto& m : messages_)
        out << m.title;
    return out;
}

}  // namespace nv::test
