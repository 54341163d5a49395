#pragma once
// What the main window shows of the running show besides the grid: the transport buttons' state,
// the time labels, the busy cursor and the loop indicator, plus the list's scroll position that
// the show logic moves. The window mirrors it after every change; the headless program and the
// tests read it directly.
//
// Threads: main thread only.
#include <QString>
#include <functional>

namespace nv {

struct ShowPanel {
    QString PlayCaption = QStringLiteral("&Play");
    bool PlayEnabled = false;
    bool FadeEnabled = true;
    bool PauseEnabled = true;
    QString CueTime;  // length of the selected cue
    QString CueLeft;  // time left of the playing cue
    bool Busy = false;
    bool LoopIndicator = false;
    int TopRow = 0;       // first visible row of the cue list
    int VisibleRows = 0;  // rows the list shows at once; 0 when unknown (no window)

    // Called by the show after it changed something above; the view repaints from the fields.
    void Changed() {
        if (onChanged) onChanged();
    }
    std::function<void()> onChanged;
};

}  // namespace nv
