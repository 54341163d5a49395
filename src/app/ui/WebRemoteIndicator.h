#pragma once
// The web remote's indicator on the main window: shown while the web remote is enabled, "!"
// while a page is connected; its hint names this machine's address and the page's port, and a
// click shows the page's QR code again.
//
// Threads: main thread only.
#include <QToolButton>

namespace nv {

class WebRemoteControl;

class WebRemoteIndicator : public QToolButton {
  public:
    explicit WebRemoteIndicator(QWidget* parent);
    ~WebRemoteIndicator() override;

    // Follows the web remote from now on (until it is destroyed).
    void Bind(WebRemoteControl& web);

  private:
    WebRemoteControl* web_ = nullptr;
};

}  // namespace nv
