#pragma once
// "Select Speaker Options": the routing grid of the cue being edited, file channel pairs across,
// speaker pairs down. It has no buttons: half a second after the pointer leaves it, it closes and
// the ticked boxes become the cue's mask; coming back in time keeps it open.
//
// Threads: main thread only.
#include <QDialog>
#include <QTimer>
#include <array>

#include "editor/SpeakerBoxes.h"

class QCheckBox;
class QLabel;

namespace nv {

class SpeakerOptionsDialog : public QDialog {
  public:
    static constexpr int kCloseDelayMs = 500;

    explicit SpeakerOptionsDialog(QWidget* parent = nullptr);

    // Shows the boxes for `mask`, a file of `channels` channels and an output of `speakers`; runs
    // modally and returns the mask of the ticked boxes.
    int Run(int mask, int channels, int speakers);
    const SpeakerBoxes& Boxes() const { return boxes_; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void Show();

    SpeakerBoxes boxes_;
    std::array<QCheckBox*, SpeakerBoxes::kBoxes> box_{};
    QLabel* chancnt_ = nullptr;
    QTimer closeTimer_;
};

}  // namespace nv
