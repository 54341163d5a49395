#pragma once
// The cue editor's test playback and its live controls. A test saves the cue when it changed,
// selects its line and plays it through the show's own Go ("edit test"); while the editor is
// active the show fires and advances nothing by itself. The start levels act on the current cue's
// stream at any time, the end levels only during a test; the equaliser, reverb and tempo act on
// the current row's effects at once.
//
// Threads: main thread only.
namespace nv {

class CueEditor;

class EditorPlayback {
  public:
    explicit EditorPlayback(CueEditor& editor) : editor_(editor) {}

    // "&Test": false when nothing plays (the save refused the cue, or the line cannot play).
    bool Test();
    // "&Stop".
    void Stop();

    // A start or end level slider moved (`right`: the right one). With "Linked" the other follows.
    void StartLevels(bool right);
    void EndLevels(bool right);
    // Equaliser band 1..5, the reverb, the tempo (on release).
    void Eq(int band);
    void Reverb();
    void Tempo();

  private:
    void Apply(int left, int right);

    CueEditor& editor_;
};

}  // namespace nv
