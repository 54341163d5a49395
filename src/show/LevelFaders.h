#pragma once
// The main window's level faders (RxSlider1 left, RxSlider2 right), pan fader (Pan1), the Linked
// box and the volume curve: what moving them does to the selected cue while it plays, and saving
// the live levels back into the cue.
//
// The faders are owned by the caller and must outlive this object; their change callbacks are
// chained (the one installed before stays called first) and stop reaching this object once it is
// destroyed.
//
// Threads: main thread only. NewVol processes pending events and SaveVol waits with Delay, so
// handlers may run inside them; FaderUpdating guards the faders meanwhile.
#include <QtCore/qnamespace.h>

#include <QString>
#include <functional>
#include <memory>

namespace nv {

class OperatorPort;
class CueList;
class CueChannels;
class OutputDevices;
class Fader;

enum class VolumeCurveKind : int { Linear = 0, Logarithmic = 1, ExtendedFade = 2 };

enum class VideoPlayerTarget { Main, Second };

class LevelFaders {
  public:
    LevelFaders(OperatorPort& op, CueList& cues, CueChannels& channels, OutputDevices& devices,
                Fader& RxSlider1, Fader& RxSlider2, Fader& Pan1);
    ~LevelFaders();
    LevelFaders(const LevelFaders&) = delete;
    LevelFaders& operator=(const LevelFaders&) = delete;

    // Fader events; the faders' change callbacks call these.
    void RxSlider1Change();
    void RxSlider2Change();
    void Pan1Change();

    // Applies the two level faders to the selected cue (the argument is kept for callers that
    // pass which fader moved; it changes nothing).
    void NewVol(bool Left = true);

    // Right-button release on a level fader saves the live levels, except in the run modes where
    // the operator only plays the show.
    void RxSlider1MouseUp(Qt::MouseButton button);
    void RxSlider2MouseUp(Qt::MouseButton button);

    // Writes the faders' levels into the selected cue (or the cue it controls), after asking.
    void SaveVol();

    // Menu Options > Set Volume Curve.
    void LinearClick();
    void Logarithmic1Click();
    void ExtFade1Click();
    VolumeCurveKind VolumeCurve() const { return curve_; }
    // Sets the curve without a click (the saved setting at start-up) and applies it to the engine.
    void SetVolumeCurve(VolumeCurveKind curve);
    // Hands the curve to the engine; needed again whenever a cue's device is made current.
    void ApplyVolumeCurve();

    bool Linked() const { return linked_; }
    void SetLinked(bool linked);

    // Readouts beside the faders.
    const QString& Label1() const { return label1_; }
    const QString& Label2() const { return label2_; }
    const QString& PanSet() const { return panSet_; }

    // Set while the program moves the faders itself: their change events then leave the audio
    // alone.
    bool FaderUpdating = false;

    // A readout or the Linked box changed; the view repaints them.
    std::function<void()> onDisplayChanged;
    // Sends a raw command to a video player (installed by the video player link).
    std::function<void(VideoPlayerTarget player, const QString& command)> onVideoCommand;

  private:
    void LevelChange(Fader& moved, Fader& other, QString& label);
    QString Readout(int value) const;
    void RefreshReadouts();
    void DisplayChanged();
    int SelectedRow() const;
    QString Cell(int col, int row) const;
    bool IsControlCue(int row) const;
    // The row a control cue acts on, else the row itself; -1 when a control cue names no row.
    int TargetRow(int row) const;
    bool ValidRow(int row) const;
    bool SaveBlockedByRunMode() const;
    void Hook(Fader& fader, void (LevelFaders::*handler)());

    OperatorPort& op_;
    CueList& cues_;
    CueChannels& channels_;
    OutputDevices& devices_;
    Fader& RxSlider1_;
    Fader& RxSlider2_;
    Fader& Pan1_;
    bool linked_ = false;
    VolumeCurveKind curve_ = VolumeCurveKind::Linear;
    QString label1_;
    QString label2_;
    QString panSet_;
    // Expires with this object, so that chained fader callbacks stop calling into it.
    std::shared_ptr<LevelFaders*> self_;
};

}  // namespace nv
