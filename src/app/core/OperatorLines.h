#pragma once
// Lines on the headless program's standard input. Most are text commands, as from any remote
// input; two forms stand for the operator at the (absent) window, so that a headless main machine
// can drive a second one by play-button sync as its operator would:
//   "key NAME"   a key press and release (space, enter, p, esc, t, s, a, e, f, d, r, up, down, end,
//                f1..f12, k, l)
//   "click LINE" a click on a cue line
//   "webremote on" / "webremote off"  Options > Enable Web Remote ticked or unticked
//   "delete LINE" a click on a cue line, then Delete, the question answered Yes
// "edit" (the cue editor) is refused with a line saying why: it needs the window.
//
// Threads: main thread only.
#include <QString>
#include <functional>

namespace nv {

class KeyControl;

class OperatorLines {
  public:
    OperatorLines(KeyControl& keys, std::function<void(const QString&)> processMsg)
        : keys_(keys), processMsg_(std::move(processMsg)) {}

    void Line(const QString& line);

    static const QString kNoEditorLine;

    // The menu entry "Enable Web Remote"; unset, the line is a text command like any other.
    std::function<void(bool on)> onWebRemote;
    // Delete of the selected cue, confirmed; unset, the line is a text command like any other.
    std::function<void()> onDelete;

    // The Qt key of a name, or 0.
    static int KeyOf(const QString& name);

  private:
    KeyControl& keys_;
    std::function<void(const QString&)> processMsg_;
};

}  // namespace nv
