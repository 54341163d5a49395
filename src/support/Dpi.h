#pragma once
// Scaling of pixel sizes for screen density. The core knows no screen: the GUI reports the primary
// screen's pixels per inch once at start-up; until then (and in the headless program) it is 96.
//
// Threads: any thread.

namespace nv {

void SetScreenDpi(int dpi);
int ScreenDpi();

// n × dpi / 96 with a 64-bit product, rounded to the nearest integer, halves away from zero.
int ScaleForDPI(int n, int dpi);
inline int ScaleForDPI(int n) {
    return ScaleForDPI(n, ScreenDpi());
}

}  // namespace nv
