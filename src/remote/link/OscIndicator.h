#pragma once
// The "OSC" activity indicator of the main window as model state: shown when a datagram arrives,
// hidden again when no datagram has come for the hide interval (one shot, restarted by every
// datagram). The view installs OnChanged and shows or hides its label.
//
// Threads: main thread only; the hide timer fires there.
#include <QTimer>
#include <functional>

namespace nv {

class OscIndicator {
  public:
    static constexpr int kHideMs = 2500;

    explicit OscIndicator(int hideMs = kHideMs);

    bool Visible() const { return visible_; }
    // Shows the indicator and restarts the hide timer.
    void Pulse();
    // Hides it at once (program closing, receiver stopped).
    void Hide();

    // Called with the new state whenever it changes.
    std::function<void(bool visible)> OnChanged;

  private:
    void SetVisible(bool visible);

    QTimer hideTimer_;
    bool visible_ = false;
};

}  // namespace nv
