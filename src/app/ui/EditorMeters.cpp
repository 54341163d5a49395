/*
 * Ties two TRLed meters to a LevelMeterFeed: both meters get the editor look, show the feed's
 * current levels, and follow each later pair through the feed's onLevels hook until the destructor
 * clears it.
 */
#include "app/ui/EditorMeters.h"

#include "show/LevelMeterFeed.h"

namespace nv {

EditorMeters::EditorMeters(TRLed& led1, TRLed& led2, LevelMeterFeed& feed)
    : led1_(&led1), led2_(&led2), feed_(feed) {
    Configure(led1);
    Configure(led2);
    led1.SetPosition(feed.Left());
    led2.SetPosition(feed.Right());
    // The QPointer checks skip a meter that was destroyed before this binding.
    feed_.onLevels = [this](int left, int right) {
        if (led1_) led1_->SetPosition(left);
        if (led2_) led2_->SetPosition(right);
    };
}

EditorMeters::~EditorMeters() {
    feed_.onLevels = nullptr;
}

void EditorMeters::Configure(TRLed& led) {
    led.SetColorLow(QColor(0, 255, 0));
    led.SetColorHi(QColor(255, 0, 0));
    led.SetMaxValue(100);
    led.SetBarSize(5);
    led.SetBreakPos(35);
}

}  // namespace nv
