#pragma once
// "Options" for a show made from media files: auto play, crossfade, a fade-out cue after each
// cue, no advance, and the fade in. The four ticks are cleared every time the dialog closes, so
// each new show starts from a plain choice; the fade-in choice stays for the next time.
#include <QDialog>

#include "cuelist/ShowFromFiles.h"

class QCheckBox;
class QRadioButton;

namespace nv {

class CreateOptionsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CreateOptionsDialog(QWidget* parent = nullptr);

    // Shows the dialog modally and returns the choices made ("Create" is the only way out; a
    // close by the window system takes the choices as they stand).
    ShowFromFilesOptions Ask();

    QCheckBox* autoPlay() const { return auto_; }
    QCheckBox* crossfade() const { return cross_; }
    QCheckBox* fadeOutCues() const { return fadeit_; }
    QCheckBox* noAdvance() const { return noadv_; }
    QRadioButton* noFadeIn() const { return nofadein_; }
    QRadioButton* secondFadeIn() const { return secfadein_; }

  private:
    ShowFromFilesOptions Current() const;

    QCheckBox* auto_ = nullptr;
    QCheckBox* cross_ = nullptr;
    QCheckBox* fadeit_ = nullptr;
    QCheckBox* noadv_ = nullptr;
    QRadioButton* nofadein_ = nullptr;
    QRadioButton* secfadein_ = nullptr;
};

}  // namespace nv
