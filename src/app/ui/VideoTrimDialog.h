#pragma once
// "Video ": the video trim window over the cue editor, in Set Timing ("Start/Stop" on a video cue)
// or Set Shape ("Setup" in the editor's position group). The model (VideoTrim) holds the markers,
// the handles and the write-back; this window draws them, the preview's frames and the outline of
// the picture rectangle, and forwards its controls. Modal and above the editor; "&Close" writes
// back, Escape leaves the editor as it was.
//
// The handles are the 8 x 8 picture "gdotsm.png" of the program folder, or a drawn dot when the
// folder has none.
//
// Lifetime: made once with the editor and kept, like its preview player. Threads: main thread only.
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <memory>

#include "editor/VideoTrim.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace nv {

class CueEditor;
class MpvTrimPreview;

class VideoTrimDialog : public QDialog {
  public:
    static constexpr int kTimingWidth = 256, kTimingHeight = 144, kTimingLeft = 116;
    static constexpr int kShapeWidth = 345, kShapeHeight = 194, kShapeLeft = 74;

    VideoTrimDialog(CueEditor& editor, const QString& programFolder, QWidget* parent);
    ~VideoTrimDialog() override;

    // Set Timing over `file` (the full path). True when closed with "&Close".
    bool RunTiming(const QString& file);
    // Set Shape; `currentVideo` is the file of the last video cue played (empty: none, and the
    // window tells the operator and does not open).
    bool RunShape(const QString& currentVideo);

    VideoTrim& Model() { return *model_; }
    const MpvTrimPreview& Preview() const { return *preview_; }
    // Escape and the window's close: nothing reaches the editor.
    void reject() override;
    // The panel as drawn now.
    QImage PanelPicture() const;

    // The hooks of the model: the editor's test, the video player's commands, the operator's box.
    std::function<void()>& editorTest() { return model_->editorTest; }
    std::function<void(const QString&)>& playerCommand() { return model_->playerCommand; }
    std::function<void(const QString&, const QString&)>& onMessage() { return model_->onMessage; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Refresh();
    void Layout(TrimMode mode);
    bool Run();
    void PaintPanel(QPainter& p) const;
    QPixmap LoadHandle(const QString& programFolder);

    std::unique_ptr<MpvTrimPreview> preview_;
    std::unique_ptr<VideoTrim> model_;
    QPixmap handle_;
    QWidget* panel_ = nullptr;
    QWidget* panelIndent_ = nullptr;
    QSlider *vidposition_, *startTrackBar_, *endTrackBar_;
    QLabel *vidstart_, *viddur_, *vidnow_, *startL_, *endL_;
    QPushButton *btntest_, *btnStop_, *btnMark_, *btnClose_;
    QCheckBox* loopcheck_;
    QTimer Timer3_;
    bool closedWithResult_ = false;
    bool refreshing_ = false;
};

}  // namespace nv
