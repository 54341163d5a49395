/*
 * Runs the cue editor's test and live controls against the show. Test saves a changed form through
 * the editor, selects the cue's row, runs the list click so the show can judge the line, then
 * plays it through Go with the label "edit test". The level, equaliser, reverb and tempo handlers
 * write the form's values onto the current channel or the current row's effects and mark the form
 * modified. Test sets SaveAndStay and Stop clears it, and EndLevels only reaches the stream while
 * it is set.
 */
#include "editor/EditorPlayback.h"

#include <algorithm>
#include <cmath>

#include "audio/CueChannels.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "editor/CueEditor.h"
#include "show/CueDispatch.h"
#include "show/GoOperation.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {
// Centre frequencies of bands 1..5. Eq(band) reads index band - 1, so band 3 uses 1000.
constexpr float kEqCentres[5] = {80.0f, 250.0f, 1000.0f, 4000.0f, 8000.0f};
constexpr float kReverbHighFreqRatio = 0.1f;
}  // namespace

bool EditorPlayback::Test() {
    EditorState& st = editor_.State();
    ShowControl& show = editor_.Show();
    // This is set before the save. The refusals after the raw command clear it again; the raw
    // command path returns with it still set.
    st.SaveAndStay = true;
    const QString& text = editor_.Form().Edit2;
    if (text.startsWith(QLatin1Char('!'))) {
        // A raw command for the video player; nothing plays here.
        if (show.Hooks().videoRaw)
            show.Hooks().videoRaw(text.mid(1));
        else
            Log(QStringLiteral("Video command not sent: this program has no video link"));
        return false;
    }
    if (st.CueModified || st.TrimModified) {
        if (!editor_.SaveClicked()) {
            st.SaveAndStay = false;
            return false;
        }
        Delay(50);
    }
    // Cuenum is one-based, and the save sets it to the saved row plus one, so cue 4 is row 3.
    const int row = st.Cuenum - 1;
    if (!show.ValidRow(row)) {
        editor_.Op().ShowError(QStringLiteral("Can't Test yet"),
                               QStringLiteral("Somehow the cue was not saved first."));
        st.SaveAndStay = false;
        return false;
    }
    show.SelectRow(row);
    // The list click is what sets CueUnplayable for a line that cannot play, so the flag is read
    // right after it.
    show.Dispatch().CueListClicked();
    if (show.State().CueUnplayable) {
        st.SaveAndStay = false;
        return false;
    }
    show.Go().PlayaFile(QStringLiteral("edit test"), false);
    return true;
}

void EditorPlayback::Stop() {
    ShowControl& show = editor_.Show();
    if (show.ValidRow(show.CurrentRow())) show.Transports().StopPlay(show.CurrentRow());
    Delay(50);
    editor_.State().SaveAndStay = false;
}

void EditorPlayback::Apply(int left, int right) {
    ShowControl& show = editor_.Show();
    const audio::DWORD ch = show.Channels().CurrentChannel;
    // CalcPanAndVolume turns the two slider values into one volume and one pan. The row keeps the
    // pan times 100, rounded, so a pan of -0.25 is stored as -25.
    const PanAndVolume pv = CalcPanAndVolume(left, right);
    audio::ChannelSetAttribute(ch, audio::ATTRIB_VOL, pv.volume);
    audio::ChannelSetAttribute(ch, audio::ATTRIB_PAN, pv.pan);
    if (show.ValidRow(show.CurrentRow()))
        show.Channels().SetCuePan(show.CurrentRow(), static_cast<int>(std::lround(pv.pan * 100)));
}

void EditorPlayback::StartLevels(bool right) {
    CueEditorFields& f = editor_.Form();
    // With Linked on, the other slider takes the moved one's value. For example, right == true
    // copies StartRight into StartLeft.
    if (f.slinked) (right ? f.StartLeft : f.StartRight) = right ? f.StartRight : f.StartLeft;
    Apply(f.StartLeft, f.StartRight);
    editor_.Modified();
}

void EditorPlayback::EndLevels(bool right) {
    CueEditorFields& f = editor_.Form();
    if (f.elinked) (right ? f.EndLeft : f.EndRight) = right ? f.EndRight : f.EndLeft;
    editor_.Modified();
    // With action 0 on a video kind and a left end level of 0, the warning returns before anything
    // is applied, though Modified has already marked the form.
    if (StrToIntSafe(f.cueaction) == 0 && IsVideoKind(editor_.KindCode()) && f.EndLeft == 0) {
        editor_.Op().MessageDlg(
            {QStringLiteral("Video brightness"),
             QStringLiteral("Brightness setting of 0 cannot be seen.\n\rDid you mean to Fade Out?"),
             MsgKind::Warning, mbOK, mbOK});
        return;
    }
    // Outside a test the end levels are only what the cue will move to.
    if (editor_.State().SaveAndStay) Apply(f.EndLeft, f.EndRight);
}

void EditorPlayback::Eq(int band) {
    ShowControl& show = editor_.Show();
    // Bands outside 1..5 are ignored, which keeps both kEqCentres and Eq indexed in range.
    if (band < 1 || band > 5) return;
    show.Channels().SetEq(band, kEqCentres[band - 1],
                          static_cast<float>(editor_.Form().Eq[std::size_t(band - 1)]), show.CurrentRow());
    editor_.Modified();
}

void EditorPlayback::Reverb() {
    ShowControl& show = editor_.Show();
    editor_.Modified();
    const int row = show.CurrentRow();
    if (!show.ValidRow(row)) return;
    // Slot 5 of the row's effect handles is the one read here as reverb parameters.
    const audio::HFX fx = show.Cues().Runtime().CueFx[static_cast<std::size_t>(row)][5];
    audio::ReverbParams reverb;
    // When the handle yields no parameters, nothing changes, though Modified has already run.
    if (!audio::FXGetParameters(fx, &reverb)) return;
    // Reverb1 is negated and cubed. For example, Reverb1 -10 gives w 10 and a mix of -12, Reverb1
    // -20 gives exactly -96, and any positive Reverb1 is clamped to 0.
    const double w = -static_cast<double>(editor_.Form().Reverb1);
    reverb.fHighFreqRTRatio = kReverbHighFreqRatio;
    reverb.fReverbMix = static_cast<float>(std::clamp(-0.012 * w * w * w, -96.0, 0.0));
    // Reverb2 becomes the reverb time, limited to 0.001..3000.
    reverb.fReverbTime = static_cast<float>(std::clamp(double(editor_.Form().Reverb2), 0.001, 3000.0));
    audio::FXSetParameters(fx, &reverb);
}

void EditorPlayback::Tempo() {
    ShowControl& show = editor_.Show();
    // The tempo goes straight onto the current channel, whatever row is selected.
    audio::ChannelSetAttribute(show.Channels().CurrentChannel, audio::ATTRIB_TEMPO,
                               static_cast<float>(editor_.Form().temponew));
    editor_.Modified();
}

}  // namespace nv
