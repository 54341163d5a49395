#include "ScriptedOperator.h"

namespace nv::test {

MsgButton ScriptedOperator::MessageDlg(const OperatorMessage& message) {
    messages_.push_back(message);
    if (answers_.empty()) return message.defaultButton;
    MsgButton b = answers_.front();
    answers_.pop_front();
    return b;
}

QStringList ScriptedOperator::titles() const {
    QStringList out;
    for (const auto& m : messages_)
        out << m.title;
    return out;
}

}  // namespace nv::test
