/*
 * Maps keys and mouse actions on the cue list to show commands. FormKeyDown first gives Ctrl, Meta
 * and Alt letters back to the window, then handles the stop keys, the Play key and End. After that
 * it goes either to Num Pad line entry or to the letter and arrow commands, and finally to the hot
 * keys. KeyHeld is set when the Play key goes down and cleared on any key release; FormKeyPress
 * checks it so that Enter fires only once. PlayFkey fires a hot key's row and then restores the
 * selection, and Check walks every row with shared state flags that can stop it.
 */
#include "show/KeyControl.h"

#include <algorithm>

#include "cuelist/CueList.h"
#include "cuelist/StatusPicture.h"
#include "show/CueDispatch.h"
#include "show/Fades.h"
#include "show/GoOperation.h"
#include "show/LevelFaders.h"
#include "show/RunTimer.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Delay.h"
#include "support/Fader.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// Caps the difference between the last and the first row of a shift-click group.
constexpr int kGroupLimit = 24;
constexpr int kHotKeyWaitMs = 2000;
constexpr int kQuickSoundMs = 500;
constexpr int kQuickOtherMs = 750;
constexpr int kSlowPlayMs = 4000;
constexpr int kSlowGapMs = 500;
constexpr int kFaderStep = 5;

// F1 to F12 give 1 to 12, K gives 13, L gives 14, and any other key gives -1.
int HotKeyNumber(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return key - Qt::Key_F1 + 1;
    if (key == Qt::Key_K) return 13;
    if (key == Qt::Key_L) return 14;
    return -1;
}

}  // namespace

bool KeyControl::FormKeyDown(int key, Qt::KeyboardModifiers modifiers, bool keypad, bool autoRepeat) {
    ShowState& s = show_.State();
    const ShowOptions& o = show_.Options();
    const bool numPad = show_.Cues().RunMode() == int(RunMode::NumPad);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (LogLevel() > 1) Log(QStringLiteral("Key: ") + QString::number(key));

    // A letter with Ctrl or Alt is the window's (its menus and shortcuts: Ctrl+S, Alt+F, ...), never
    // a show command. Two are the show's own: Ctrl+T turns the timer, and Alt with P resumes the
    // video player as Alt with the Play key does.
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    const bool meta = modifiers.testFlag(Qt::MetaModifier);
    // Ctrl+S and Alt+F go back to the window, and so does Ctrl+Alt+T. Ctrl+T and Alt+P stay with
    // the show.
    if (letter && (ctrl || meta) && !(key == Qt::Key_T && ctrl && !alt && !meta)) return false;
    if (letter && alt && !ctrl && key != Qt::Key_P) return false;

    // A T without Ctrl stops everything. Ctrl+T falls through to the timer direction in the switch
    // below.
    if (key == Qt::Key_Escape || (key == Qt::Key_T && !ctrl)) {
        show_.Transports().btnStopAllClick();
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter or Space plays only when chosen as the Play key, PageDown only when its option is on,
    // and P always does.
    const bool playKey = (o.playKey == 13 && enter) || (o.playKey == 32 && key == Qt::Key_Space) ||
                         key == Qt::Key_P || (key == Qt::Key_PageDown && o.pageDownPlays);
    if (playKey) {
        // A held key repeats: it fires once until it is released.
        if (KeyHeld || autoRepeat) return true;
        KeyHeld = true;
        NumPadNumber.clear();
        if (alt) {
            if (show_.Hooks().videoCommand)
                show_.Hooks().videoCommand(show_.CurrentRow(), QStringLiteral("resume"));
        } else {
            show_.Go().GoWhenReady(QStringLiteral("space bar"), true);
        }
        return true;
    }
    if (key == Qt::Key_End) {
        if (show_.Hooks().sendBehind) show_.Hooks().sendBehind();
        return true;
    }

    bool handled = false;
    if (numPad) {
        if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
            // A leading zero is dropped, so keypad 0 then 7 gives "7"; 1 then 2 gives "12", which
            // selects cue 12.
            if (key != Qt::Key_0 || !NumPadNumber.isEmpty()) NumPadNumber += QChar(u'0' + (key - Qt::Key_0));
            handled = true;
        } else if (keypad && key == Qt::Key_Asterisk) {
            show_.Transports().btnNotClick();
            handled = true;
        } else if (keypad && key == Qt::Key_Plus) {
            show_.Transports().btnStopClick();
            handled = true;
        } else if (keypad && key == Qt::Key_Minus) {
            show_.Fading().FadeAllClick();
            handled = true;
        } else if (keypad && (key == Qt::Key_Period || key == Qt::Key_Comma || key == Qt::Key_Delete)) {
            NumPadNumber.clear();
            handled = true;
        } else if (keypad && key == Qt::Key_Slash) {
            show_.Transports().btnPauseClick();
            handled = true;
        }
        // Runs after every key in Num Pad mode, even an unhandled one. Letters, arrows and hot
        // keys never reach the switch in this mode.
        NumPadEntry();
        return handled;
    }

    switch (key) {
        case Qt::Key_Right:
            // Right arrow is swallowed and does nothing.
            return true;
        case Qt::Key_A:
            show_.Transports().btnPauseClick();
            return true;
        case Qt::Key_D:
            show_.Fading().FadeAllClick();
            return true;
        case Qt::Key_E:
            show_.Transports().btnNotClick();
            return true;
        case Qt::Key_F:
            show_.Fading().btnQFadeClick();
            return true;
        case Qt::Key_R:
            show_.Transports().btnRewindClick();
            return true;
        case Qt::Key_S:
            show_.Transports().btnStopClick();
            return true;
        case Qt::Key_T:
            if (show_.Hooks().timerDirection) show_.Hooks().timerDirection();
            return true;
        case Qt::Key_Up:
            if (alt) {
                NudgeFaders(kFaderStep);
                return true;
            }
            if (show_.CurrentRow() > 0) show_.SelectAndPrepare(show_.CurrentRow() - 1);
            return true;
        case Qt::Key_Down:
            if (alt) {
                NudgeFaders(-kFaderStep);
                return true;
            }
            // Down advances through BumpRow, the same way a Go advances, while Up simply selects
            // the row above.
            if (show_.CurrentRow() < show_.LastRow()) show_.Runs().BumpRow(true);
            return true;
        default:
            break;
    }
    const int hot = HotKeyNumber(key);
    if (hot >= 0) {
        if (show_.HotKeyRow(hot) >= 0) PlayFkey(hot);
        return true;
    }
    (void)s;
    return false;
}

void KeyControl::NudgeFaders(int delta) {
    Fader& left = show_.Left();
    Fader& right = show_.Right();
    // A fader moves only while it is inside the limits for that direction. From 95, up gives 100;
    // from 96 it does not move. From 5, down gives 0. The right fader moves only when the faders
    // are not linked.
    if (delta < 0 ? left.Position() > 4 : left.Position() < 96) left.SetPosition(left.Position() + delta);
    if (!show_.Faders().Linked() && (delta < 0 ? right.Position() > 4 : right.Position() < 96))
        right.SetPosition(right.Position() + delta);
}

void KeyControl::NumPadEntry() {
    if (NumPadNumber.isEmpty()) return;
    const int line = NumPadNumber.toInt();
    // With 10 rows, typing 1 then 2 first selects cue 1; "12" then clears the entry, so the next
    // digit starts a new number.
    if (line >= 1 && line <= show_.RowCount())
        show_.SelectAndPrepare(line - 1);
    else if (line > show_.RowCount())
        NumPadNumber.clear();
}

bool KeyControl::FormKeyUp(int key) {
    KeyHeld = false;
    // Any release clears KeyHeld. The result is false only for the Up and Down arrows.
    return key != Qt::Key_Up && key != Qt::Key_Down;
}

void KeyControl::FormKeyPress(QChar ch) {
    // Enter as the Play key already fired on its key press; its character must not fire again.
    if (KeyHeld) return;
    if (show_.Options().playKey == 13 && (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')))
        show_.Go().GoWhenReady(QStringLiteral("return key"), true);
}

void KeyControl::PlayFkey(int mkey) {
    if (mkey < 0 || mkey >= kHotKeySlots) return;
    const int row = show_.HotKeyRow(mkey);
    if (row < 0 || row >= show_.RowCount()) return;
    // The current row is remembered (at least 0) and restored after firing. It is clicked again
    // unless it is one of the previous video rows.
    const int remembered = std::max(0, show_.CurrentRow());
    show_.SelectRow(row);
    show_.Dispatch().ClickCueList();
    // The "F key" trigger bypasses the Go guard, and the wait for the selection is 2 s instead of
    // the default.
    show_.Go().GoWhenReady(QStringLiteral("F key"), true, kHotKeyWaitMs);
    const ShowState& s = show_.State();
    show_.SelectRow(std::min(remembered, show_.LastRow()));
    if (remembered != s.MainVideoPrevRow && remembered != s.SecondVideoPrevRow)
        show_.Dispatch().CueListClicked();
}

void KeyControl::CuelistClickCell(int row) {
    if (row < 0 || row >= show_.RowCount()) return;
    if (ShiftSelecting) {
        const int from = show_.Cues().HighlightRow;
        SelectFirst = std::min(from, row);
        SelectLast = std::max(from, row);
        // Clicking row 40 from highlight row 10 gives a difference of 30, so SelectLast becomes
        // 34.
        if (SelectLast - SelectFirst > kGroupLimit) {
            show_.Op().ShowInformation(
                QStringLiteral("Selected Cue Limit"),
                QStringLiteral("There is a 24 cue limit on selected cues. Please select fewer."));
            SelectLast = SelectFirst + kGroupLimit;
        }
    } else {
        SelectFirst = SelectLast = -1;
    }
    show_.SelectAndPrepare(row);
    if (show_.Hooks().syncEcho) show_.Hooks().syncEcho(QStringLiteral("goto ") + QString::number(row + 1));
}

void KeyControl::CuelistWheel(int steps) {
    ShowPanel& panel = show_.Panel();
    // Keeps the top row between 0 and the last row, including when the list is empty.
    panel.TopRow = std::clamp(panel.TopRow + steps, 0, std::max(0, show_.RowCount() - 1));
    panel.Changed();
}

void KeyControl::menCRClick() {
    show_.Options().playKey = 13;
}

void KeyControl::menSpaceClick() {
    show_.Options().playKey = 32;
}

void KeyControl::menPageClick() {
    show_.Options().pageDownPlays = !show_.Options().pageDownPlays;
}

void KeyControl::menQuickClick() {
    Check(false);
}

void KeyControl::menSlowClick() {
    Check(true);
}

void KeyControl::Check(bool slow) {
    ShowState& s = show_.State();
    s.EditActive = true;
    s.HoldAdvance = true;
    s.CheckRunning = true;
    // CheckRunning can be cleared while a Delay keeps events running, which ends the walk after
    // the current row. HoldAdvance keeps played cues from advancing the selection.
    for (int r = 0; r < show_.RowCount() && s.CheckRunning; ++r) {
        show_.SelectAndPrepare(r);
        if (!s.CheckRunning) break;
        if (!slow) {
            // The quick check only prepares each row: 500 ms for kind "2", 750 ms for the others.
            Delay(show_.Cell(CueCol::Kind, r) == QLatin1String("2") ? kQuickSoundMs : kQuickOtherMs);
            continue;
        }
        // The slow check plays each cue that is neither a control nor a video cue for 4 s, stops
        // it, and leaves a 500 ms gap before the next row.
        if (!s.ControlCue && !s.VideoCue) {
            show_.Go().PlayaFile(QStringLiteral("slow check"), false);
            Delay(kSlowPlayMs);
            show_.Transports().StopPlay(show_.CurrentRow());
        }
        Delay(kSlowGapMs);
    }
    // The flags are cleared and everything is stopped, whether the walk finished or was stopped.
    s.EditActive = false;
    s.HoldAdvance = false;
    s.CheckRunning = false;
    show_.Transports().btnStopAllClick();
}

}  // namespace nv
