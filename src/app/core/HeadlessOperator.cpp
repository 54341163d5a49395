/*
 * Operator port for runs without a window: each message, question and notice becomes one line on
 * the given stream, and messages and questions also go to the log. Questions take the button set
 * by AnswerNext or their default, while file choosers and text questions are always cancelled.
 * OneLine flattens line breaks before anything is printed.
 */
#include "app/core/HeadlessOperator.h"

#include "support/Log.h"

namespace nv {
namespace {

const char* KindName(MsgKind k) {
    switch (k) {
        case MsgKind::Warning:
            return "warning";
        case MsgKind::Error:
            return "error";
        case MsgKind::Information:
            return "information";
        case MsgKind::Confirmation:
            return "question";
    }
    return "";
}

const char* ButtonName(MsgButton b) {
    switch (b) {
        case mbOK:
            return "OK";
        case mbCancel:
            return "Cancel";
        case mbYes:
            return "Yes";
        case mbNo:
            return "No";
        default:
            return "none";
    }
}

}  // namespace

HeadlessOperator::HeadlessOperator(std::FILE* out) : out_(out) {
    // Only the first showing of a notice is printed; a notice whose folded count is above zero is
    // a repeat and is skipped.
    Notices().onChanged = [this](const StatusNotice& n) {
        if (n.folded > 0) return;
        std::fprintf(out_, "norvane: [%s] %s\n", qPrintable(n.kind), qPrintable(StatusNotices::RowText(n)));
        std::fflush(out_);
    };
}

QString HeadlessOperator::OneLine(const OperatorMessage& m) {
    QString text = m.text;
    // The pair is replaced before single breaks, so "A\n\rB" gives "A / B" rather than two
    // separators.
    text.replace(QStringLiteral("\n\r"), QStringLiteral(" / "));
    text.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return QStringLiteral("%1 (%2): %3").arg(m.title.trimmed(), QLatin1String(KindName(m.kind)), text);
}

MsgButton HeadlessOperator::MessageDlg(const OperatorMessage& m) {
    QString line = OneLine(m);
    MsgButton answer = m.defaultButton;
    // A preset answer is taken only for a real question (not a plain OK message) that offers that
    // button, and the next such question clears it whether it was used or not.
    if (m.buttons != mbOK && next_ != mbNone && (m.buttons & next_)) answer = next_;
    if (m.buttons != mbOK) next_ = mbNone;
    if (m.buttons != mbOK) line += QStringLiteral(" [answered ") + QLatin1String(ButtonName(answer)) + ']';
    Log(line);
    std::fprintf(out_, "norvane: %s\n", qPrintable(line));
    std::fflush(out_);
    return answer;
}

QStringList HeadlessOperator::ChooseFiles(const FileQuestion& question) {
    const QString line = QStringLiteral("%1 (file chooser) [answered Cancel]").arg(question.title.trimmed());
    Log(line);
    std::fprintf(out_, "norvane: %s\n", qPrintable(line));
    std::fflush(out_);
    // An empty list is what OneAnswer reads as a cancelled chooser.
    return {};
}

std::optional<QString> HeadlessOperator::InputQuery(const QString& title, const QString& prompt,
                                                    const QString& initial) {
    const QString line = QStringLiteral("%1 (question): %2 [answered Cancel]").arg(title.trimmed(), prompt);
    Log(line);
    std::fprintf(out_, "norvane: %s\n", qPrintable(line));
    std::fflush(out_);
    return std::nullopt;
}

}  // namespace nv
