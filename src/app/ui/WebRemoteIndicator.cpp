/*
 * A hidden orange button that mirrors a WebRemoteControl once bound. Bind stores the control,
 * copies its hint and state, and installs its onIndicator callback. The destructor clears that
 * callback, so the control never calls a destroyed button. A click opens a new QR window while the
 * control is enabled.
 */
#include "app/ui/WebRemoteIndicator.h"

#include "app/core/WebRemoteControl.h"
#include "app/ui/WebRemoteQrWindow.h"

namespace nv {

WebRemoteIndicator::WebRemoteIndicator(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("WebRemoteIndicator"));
    setToolTip(tr("Remote Control running"));
    setFixedSize(22, 18);
    setStyleSheet(QStringLiteral("background-color: #FFA500; color: black; font-weight: bold;"));
    hide();
    connect(this, &QToolButton::clicked, this, [this] {
        if (web_ && web_->Enabled()) (new WebRemoteQrWindow(web_->PageAddress(), window()))->show();
    });
}

WebRemoteIndicator::~WebRemoteIndicator() {
    if (web_) web_->onIndicator = nullptr;
}

void WebRemoteIndicator::Bind(WebRemoteControl& web) {
    web_ = &web;
    setToolTip(web.Hint());
    web.onIndicator = [this](bool shown, bool connected) {
        setVisible(shown);
        setText(connected ? QStringLiteral("!") : QString());
    };
    setVisible(web.Enabled());
    setText(web.PageConnected() ? QStringLiteral("!") : QString());
}

}  // namespace nv
