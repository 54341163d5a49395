/*
 * Shows a speaker routing grid of check boxes whose ticks are kept in a SpeakerBoxes model and
 * returned as a mask. Each box writes its state to the model when toggled. Run loads the model,
 * copies it onto the boxes with signals blocked, runs the dialog modally and returns the model's
 * mask. A single-shot timer, started when the pointer leaves and stopped when it comes back,
 * accepts the dialog.
 */
#include "app/ui/SpeakerOptionsDialog.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>

namespace nv {

SpeakerOptionsDialog::SpeakerOptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TOutput"));
    setWindowTitle(QStringLiteral("Select Speaker Options"));
    auto* grid = new QGridLayout(this);
    chancnt_ = new QLabel(QStringLiteral("Sound channels"), this);
    chancnt_->setObjectName(QStringLiteral("chancnt"));
    grid->addWidget(chancnt_, 0, 0, 1, 5);
    const char* rows[] = {"Front", "Center", "Rear", "7.1 side"};
    for (int r = 0; r < 4; ++r)
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), this), r + 1, 0);
    for (int i = 0; i < SpeakerBoxes::kBoxes; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("CBox%1").arg(i));
        // Box i sits in row i % 4 + 1 and column i / 4 + 1. For i = 5 that is the Center row in
        // column 2, with the tooltip "Channels 3-4 to the Center speakers".
        box->setToolTip(QStringLiteral("Channels %1-%2 to the %3 speakers")
                            .arg(2 * (i / 4) + 1)
                            .arg(2 * (i / 4) + 2)
                            .arg(QString::fromLatin1(rows[i % 4])));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { boxes_.SetTicked(i, on); });
        grid->addWidget(box, i % 4 + 1, i / 4 + 1);
        box_[static_cast<std::size_t>(i)] = box;
    }
    closeTimer_.setSingleShot(true);
    closeTimer_.setInterval(kCloseDelayMs);
    connect(&closeTimer_, &QTimer::timeout, this, &QDialog::accept);
}

int SpeakerOptionsDialog::Run(int mask, int channels, int speakers) {
    boxes_.Load(mask, channels, speakers);
    const QString layout = SpeakerBoxes::ChannelLayout(channels);
    // The caption keeps its current text when ChannelLayout returns an empty string.
    if (!layout.isEmpty()) chancnt_->setText(layout);
    Show();
    // Closing by the window's own close keeps the boxes as they stand, as leaving it does.
    exec();
    // Stops any countdown still running after exec returns, so it cannot accept the dialog during
    // a later Run.
    closeTimer_.stop();
    return boxes_.Mask();
}

void SpeakerOptionsDialog::Show() {
    for (int i = 0; i < SpeakerBoxes::kBoxes; ++i) {
        QCheckBox* box = box_[static_cast<std::size_t>(i)];
        // Blocked so that loading the boxes does not feed back into boxes_ through SetTicked.
        const QSignalBlocker quiet(box);
        box->setVisible(boxes_.Shown(i));
        box->setChecked(boxes_.Ticked(i));
    }
}

void SpeakerOptionsDialog::enterEvent(QEnterEvent* event) {
    closeTimer_.stop();
    QDialog::enterEvent(event);
}

void SpeakerOptionsDialog::leaveEvent(QEvent* event) {
    closeTimer_.start();
    QDialog::leaveEvent(event);
}

}  // namespace nv
