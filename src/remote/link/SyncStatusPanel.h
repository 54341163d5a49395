#pragma once
// The play-button sync status panel at the top of the main window, as model state: "No Sync" in
// red or "Sync OK" in lime, shown while a sync mode is chosen. The view installs OnChanged.
//
// Threads: main thread only.
#include <QString>
#include <cstdint>
#include <functional>

namespace nv {

class SyncStatusPanel {
  public:
    static constexpr std::uint32_t kRed = 0xFF0000;  // 0xRRGGBB
    static constexpr std::uint32_t kLime = 0x00FF00;

    bool Visible() const { return visible_; }
    bool Synced() const { return synced_; }
    QString Text() const { return synced_ ? QStringLiteral("Sync OK") : QStringLiteral("No Sync"); }
    std::uint32_t Color() const { return synced_ ? kLime : kRed; }

    void SetVisible(bool visible) {
        if (visible_ == visible) return;
        visible_ = visible;
        Changed();
    }
    void SetSynced(bool synced) {
        if (synced_ == synced) return;
        synced_ = synced;
        Changed();
    }

    // Called after every change of visibility or text.
    std::function<void()> OnChanged;

  private:
    void Changed() {
        if (OnChanged) OnChanged();
    }

    bool visible_ = false;
    bool synced_ = false;
};

}  // namespace nv
