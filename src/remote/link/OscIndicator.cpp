/*
 * Turns datagram arrivals into a shown or hidden state: Pulse shows and restarts a single-shot
 * timer whose timeout hides, and SetVisible reports only real changes through OnChanged.
 */
#include "remote/link/OscIndicator.h"

namespace nv {

OscIndicator::OscIndicator(int hideMs) {
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(hideMs);
    QObject::connect(&hideTimer_, &QTimer::timeout, [this] { SetVisible(false); });
}

void OscIndicator::Pulse() {
    hideTimer_.start();
    SetVisible(true);
}

void OscIndicator::Hide() {
    hideTimer_.stop();
    SetVisible(false);
}

void OscIndicator::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    if (OnChanged) OnChanged(visible);
}

}  // namespace nv
