#pragma once
// The cue editor's two level meters (Led1 left, Led2 right) tied to a level feed: gives the meters
// their editor look (lime below a break at 35 %, red above, maximum 100, bar pitch 5) and shows
// each new pair of feed values on them. The editor starts and stops the feed; this only shows it.
//
// Threads: main thread only.
#include <QPointer>

#include "app/ui/LevelMeter.h"

namespace nv {

class LevelMeterFeed;

class EditorMeters {
  public:
    // The feed must outlive this binding; the meters may go first (they are then left alone).
    EditorMeters(TRLed& led1, TRLed& led2, LevelMeterFeed& feed);
    ~EditorMeters();
    EditorMeters(const EditorMeters&) = delete;
    EditorMeters& operator=(const EditorMeters&) = delete;

    // The look of both meters in the editor.
    static void Configure(TRLed& led);

  private:
    QPointer<TRLed> led1_;
    QPointer<TRLed> led2_;
    LevelMeterFeed& feed_;
};

}  // namespace nv
