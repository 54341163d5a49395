/*
 * Turns each line of the headless program's standard input into an operator action or a text
 * command. KeyOf looks a key name up in a fixed table, then tries the f1..f12 pattern. Line
 * matches prefixes without regard to case. A well-formed key or click line drives the KeyControl
 * as a press then a release, or as a mouse down then a cell click, and returns. The delete and
 * webremote forms are matched only while their hook is set. Anything else goes to processMsg_ as
 * the original, untrimmed line.
 */
#include "app/core/OperatorLines.h"

#include <QtCore/qnamespace.h>

#include <cstdio>

#include "show/KeyControl.h"
#include "support/Log.h"

namespace nv {

int OperatorLines::KeyOf(const QString& name) {
    static const struct {
        const char* name;
        int key;
    } keys[] = {
        {"space", Qt::Key_Space}, {"enter", Qt::Key_Return}, {"p", Qt::Key_P}, {"esc", Qt::Key_Escape},
        {"t", Qt::Key_T},         {"s", Qt::Key_S},          {"a", Qt::Key_A}, {"e", Qt::Key_E},
        {"f", Qt::Key_F},         {"d", Qt::Key_D},          {"r", Qt::Key_R}, {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},   {"end", Qt::Key_End},      {"k", Qt::Key_K}, {"l", Qt::Key_L}};
    // Trimming and lowercasing let " Space " match "space". The table is checked first, so a bare
    // "f" is Qt::Key_F.
    const QString n = name.trimmed().toLower();
    for (const auto& k : keys)
        if (n == QLatin1String(k.name)) return k.key;
    // For example, "f5" gives Qt::Key_F1 + 4, while "f0", "f13" and "fx" fall through to 0.
    if (n.size() >= 2 && n.size() <= 3 && n.startsWith(QLatin1Char('f'))) {
        bool ok = false;
        const int f = n.mid(1).toInt(&ok);
        if (ok && f >= 1 && f <= 12) return Qt::Key_F1 + f - 1;
    }
    return 0;
}

const QString OperatorLines::kNoEditorLine = QStringLiteral(
    "The cue editor needs the window: start norvane without --headless to edit cues. Nothing was changed.");

void OperatorLines::Line(const QString& line) {
    const QString text = line.trimmed();
    if (text.startsWith(QLatin1String("key "), Qt::CaseInsensitive)) {
        // An unknown name gives 0, so the line falls through to the text-command path.
        if (const int key = KeyOf(text.mid(4))) {
            keys_.FormKeyDown(key, Qt::NoModifier, false);
            keys_.FormKeyUp(key);
            return;
        }
    } else if (text.startsWith(QLatin1String("click "), Qt::CaseInsensitive)) {
        bool ok = false;
        const int lineNumber = text.mid(6).trimmed().toInt(&ok);
        if (ok) {
            keys_.CuelistMouseDown(false);
            // Command lines count from 1 and cells from 0, so "click 3" clicks cell 2.
            keys_.CuelistClickCell(lineNumber - 1);
            return;
        }
    } else if (onDelete && text.startsWith(QLatin1String("delete "), Qt::CaseInsensitive)) {
        bool ok = false;
        const int lineNumber = text.mid(7).trimmed().toInt(&ok);
        if (ok) {
            keys_.CuelistMouseDown(false);
            keys_.CuelistClickCell(lineNumber - 1);
            // The click just made selects the row, so the hook deletes that line.
            onDelete();
            return;
        }
    } else if (onWebRemote && text.startsWith(QLatin1String("webremote "), Qt::CaseInsensitive)) {
        const QString state = text.mid(10).trimmed().toLower();
        // Any other state word falls through to the text-command path.
        if (state == QLatin1String("on") || state == QLatin1String("off")) {
            onWebRemote(state == QLatin1String("on"));
            return;
        }
    } else if (text.compare(QLatin1String("edit"), Qt::CaseInsensitive) == 0 ||
               text.startsWith(QLatin1String("edit "), Qt::CaseInsensitive)) {
        // The operator's Edit, Add and Insert open a dialog: without a window there is none.
        Log(kNoEditorLine);
        std::fprintf(stderr, "%s\n", qPrintable(kNoEditorLine));
        return;
    }
    // Anything else (a malformed operator line too) is a text command, which reports what it
    // does not understand.
    processMsg_(line);
}

}  // namespace nv
