#pragma once
// How the operator drives the show from the keyboard and the mouse: the Play key (held keys fire
// once), the letter keys of the transport, hot keys, Num Pad line entry, fader keys, the cue list
// clicks and the quick and slow cue checks that walk the whole list.
//
// Keys are Qt key codes; the window forwards every key before its widgets see it, and the
// headless program may feed them too.
//
// Threads: main thread only. Waits keep events running; KeyHeld keeps a held key from firing
// again inside them.
#include <QtCore/qnamespace.h>

#include <QString>

namespace nv {

class ShowControl;

class KeyControl {
  public:
    explicit KeyControl(ShowControl& show) : show_(show) {}

    // True when the key was handled (swallowed).
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers, bool keypad, bool autoRepeat = false);
    bool FormKeyUp(int key);
    void FormKeyPress(QChar ch);

    void PlayFkey(int mkey);

    // Cue list mouse.
    void CuelistMouseDown(bool shift) { ShiftSelecting = shift; }
    void CuelistClickCell(int row);
    void CuelistWheel(int steps);

    // Options > Set "Play" key.
    void menCRClick();
    void menSpaceClick();
    void menPageClick();

    // Cue checks.
    void menQuickClick();
    void menSlowClick();

    bool KeyHeld = false;
    QString NumPadNumber;
    bool ShiftSelecting = false;
    int SelectFirst = -1;
    int SelectLast = -1;

  private:
    void PlayKey();
    void NumPadEntry();
    void Check(bool slow);
    void NudgeFaders(int delta);

    ShowControl& show_;
};

}  // namespace nv
