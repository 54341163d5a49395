/*
 * Builds the modal options dialog for a show made from media files and turns its ticks and radio
 * buttons into ShowFromFilesOptions. Ask shows it, reads the choices and then clears the four
 * ticks, leaving the fade-in choice for the next time.
 */
#include "app/ui/CreateOptionsDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nv {

CreateOptionsDialog::CreateOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Options"));
    // The flags give a title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto_ = new QCheckBox(tr("Make all Cues Autoplay"), this);
    cross_ = new QCheckBox(tr("Make all Cues Crossfade"), this);
    fadeit_ = new QCheckBox(tr("Add a Fade Out cue to each Cue"), this);
    noadv_ = new QCheckBox(tr("No Advance (Presentation)"), this);
    nofadein_ = new QRadioButton(tr("No Fade In"), this);
    secfadein_ = new QRadioButton(tr("1 Second Fade In"), this);
    // One of the two radio buttons is always checked, starting with the 1-second fade in.
    secfadein_->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{auto_, cross_, fadeit_, noadv_, nofadein_, secfadein_})
        layout->addWidget(w);
    auto* create = new QPushButton(tr("Create"), this);
    create->setDefault(true);
    layout->addWidget(create);
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    resize(228, 214);
}

ShowFromFilesOptions CreateOptionsDialog::Current() const {
    ShowFromFilesOptions o;
    o.autoPlay = auto_->isChecked();
    o.crossfade = cross_->isChecked();
    o.fadeOutCues = fadeit_->isChecked();
    o.noAdvance = noadv_->isChecked();
    // Tenths of a second: no fade in is 0, the other choice is 10, one second.
    o.fadeInTenths = nofadein_->isChecked() ? 0 : 10;
    return o;
}

ShowFromFilesOptions CreateOptionsDialog::Ask() {
    // The dialog's result is not looked at: any way out reads the choices as they stand.
    exec();
    const ShowFromFilesOptions o = Current();
    for (QCheckBox* box : {auto_, cross_, fadeit_, noadv_})
        box->setChecked(false);
    return o;
}

}  // namespace nv
