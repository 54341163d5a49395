/*
 * Implements the operator port with Qt dialogs parented to the main window while it exists.
 * ShowMessage maps message kinds and button flags onto a QMessageBox, and maps the clicked button
 * back. InputQuery and ChooseFiles wrap QInputDialog and QFileDialog, with texts passed through
 * DisplayText and filters through DialogFilter. beforeMessage runs before message boxes and file
 * dialogs, but not before input queries.
 */
#include "app/ui/WidgetOperator.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace nv {
namespace {

QMessageBox::Icon IconOf(MsgKind k) {
    switch (k) {
        case MsgKind::Warning:
            return QMessageBox::Warning;
        case MsgKind::Error:
            return QMessageBox::Critical;
        case MsgKind::Information:
            return QMessageBox::Information;
        case MsgKind::Confirmation:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the listed kinds.
    return QMessageBox::NoIcon;
}

}  // namespace

QString WidgetOperator::DisplayText(const QString& text) {
    QString t = text;
    // The pair is replaced first: doing "\r" alone would turn "a\n\rb" into two breaks instead of
    // "a\nb".
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

MsgButton WidgetOperator::ShowMessage(const OperatorMessage& m) {
    if (beforeMessage) beforeMessage();
    QMessageBox box(IconOf(m.kind), m.title.trimmed(), DisplayText(m.text), QMessageBox::NoButton, window_);
    struct Map {
        MsgButton ours;
        QMessageBox::StandardButton theirs;
    };
    const Map buttons[] = {{mbYes, QMessageBox::Yes},
                           {mbNo, QMessageBox::No},
                           {mbOK, QMessageBox::Ok},
                           {mbCancel, QMessageBox::Cancel}};
    // The flags are bits, and buttons are added in the table's order. The box's default is
    // whichever requested button matches defaultButton.
    for (const Map& b : buttons)
        if (m.buttons & b.ours) {
            QPushButton* button = box.addButton(b.theirs);
            if (m.defaultButton == b.ours) box.setDefaultButton(button);
        }
    // With no buttons requested, an OK button is added so the box can be closed; clicking it
    // returns mbOK.
    if (m.buttons == mbNone) box.addButton(QMessageBox::Ok);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const Map& b : buttons)
        if (clicked == b.theirs) return b.ours;
    // Closing the box with Escape or its title bar gives Cancel when offered, else the default.
    return (m.buttons & mbCancel) ? mbCancel : m.defaultButton;
}

std::optional<QString> WidgetOperator::InputQuery(const QString& title, const QString& prompt,
                                                  const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(window_, title.trimmed(), DisplayText(prompt), QLineEdit::Normal, initial, &ok);
    // Cancel gives nothing, which keeps it apart from an accepted empty text.
    if (!ok) return std::nullopt;
    return text;
}

QString WidgetOperator::DialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Entries come in caption and pattern pairs, and a last caption without patterns is dropped:
    // "Cue Files (*.cue)|*.cue|All|*.*" gives "Cue Files (*.cue);;All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        // A caption may already name its patterns ("Cue Files (*.cue)"); the dialog matches on
        // the brackets' contents, so the real patterns replace them.
        QString caption = parts[i].trimmed();
        const int bracket = caption.indexOf(QLatin1Char('('));
        // Only a bracket after the first character cuts the caption, so a caption starting with
        // "(" stays whole.
        if (bracket > 0) caption = caption.left(bracket).trimmed();
        filters << caption + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QStringList WidgetOperator::ChooseFiles(const FileQuestion& q) {
    if (beforeMessage) beforeMessage();
    QFileDialog dialog(window_, q.title, q.folder, DialogFilter(q.filter));
    switch (q.kind) {
        case FileChoice::Open:
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileChoice::OpenMany:
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileChoice::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // The callers ask their own question about a name that exists.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            if (!q.name.isEmpty()) dialog.selectFile(q.name);
            break;
        case FileChoice::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
    }
    if (!q.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(q.defaultSuffix);
    // A cancelled dialog gives an empty list.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

void WidgetOperator::SetCaption(const QString& caption) {
    // window_ goes null once the window is destroyed, and the caption is then dropped.
    if (window_) window_->setWindowTitle(caption);
}

void WidgetOperator::SetCueListEnabled(bool enabled) {
    if (onCueListEnabled) onCueListEnabled(enabled);
}

}  // namespace nv
