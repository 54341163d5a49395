#pragma once
// "Plot": the waveform of a sound cue's file across the whole box, with the section it plays. Left
// button sets the start, right button the stop; the arrow buttons move either by one pixel (never
// less than a hundredth of a second). "&Test" plays the
// section (again and again with "Loop"), "&Mark" puts the play position on the clipboard, "&Close"
// hands start, stop, Loop and Vamp back to the editor; Escape closes without them (a start set by
// the mouse and every stop have reached the editor already).
//
// The envelope is scanned on a thread of its own while the window draws what is there.
//
// Lifetime: made once with the editor and kept for the program's life, so a stop event of its
// player that is delivered late still finds it. Threads: main thread only.
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <functional>
#include <optional>

#include "editor/WaveformPlayer.h"
#include "editor/WaveformPlot.h"
#include "editor/WaveformScan.h"

class QCheckBox;
class QPushButton;

namespace nv {

class WaveformDialog : public QDialog {
  public:
    static constexpr int kBoxWidth = 476;
    static constexpr int kBoxHeight = 201;

    struct Cue {
        QString file;       // the full path of the sound
        QString startTime;  // the editor's starttime and Stoptime texts (seconds)
        QString stopTime;
        bool loop = false;
        bool vamp = false;
        int device = 1;  // the output the editor has chosen, and its speakers
        int speakers = 2;
    };
    struct Result {
        QString startTime, stopTime;
        bool loop = false, vamp = false;
    };

    explicit WaveformDialog(QWidget* parent = nullptr);

    // Shows the window modally for `cue`. The result of "&Close", or nothing when it was left by
    // Escape or the file could not be played ("Can't play file").
    std::optional<Result> Run(const Cue& cue);

    // The editor's starttime and Stoptime take these at once (see above).
    std::function<void(const QString&)> onStartTime;
    std::function<void(const QString&)> onStopTime;
    // "Can't play file" and the error code of a failed start.
    std::function<void(const QString& title, const QString& text)> onMessage;

    const WaveformPlot& Plot() const { return plot_; }
    const WaveformScan& Scan() const { return scan_; }
    // Draws the current state into the back buffer (the timer does this every 100 ms).
    void Redraw();
    const QImage& Picture() const { return backbuffer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Test();
    void MarkClicked();
    void CloseClicked();
    void CleanUp();
    void StopMoved(double seconds);

    WaveformPlot plot_;
    WaveformScan scan_;
    WaveformPlayer player_;
    QWidget* box_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QCheckBox* vamp_ = nullptr;
    QTimer timer_;
    QImage backbuffer_;
    bool closedWithResult_ = false;
};

}  // namespace nv
