/*
 * Ties the two level faders and the pan fader to the selected cue. The constructor chains each
 * fader's change callback to RxSlider1Change, RxSlider2Change or Pan1Change. Level moves go
 * through LevelChange to NewVol, which derives pan and volume from both levels and applies them to
 * the cue's stream or sends a volume command to a video player. Pan moves are turned back into
 * levels, which re-enter that path. FaderUpdating is the shared flag that marks moves made by the
 * program, so those moves only refresh readouts. SaveVol writes the live levels into the cue file
 * and table after the operator confirms.
 */
#include "show/LevelFaders.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Fader.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// Run modes in which a right-button release on a level fader does not save (see
// SaveBlockedByRunMode).
constexpr int kRunModeTheatre = 1;
constexpr int kRunModeLaptopTheater = 5;
// Lets the cue file reach the disk before the operator acts again.
constexpr int kSaveSettleMs = 50;

// Only the kinds "0", "1" and "2" pass; NewVol sets engine pan and volume for these and sends
// other kinds down its video branch.
bool IsSoundKind(const QString& kind) {
    return kind == QLatin1String("0") || kind == QLatin1String("1") || kind == QLatin1String("2");
}

// Without an application object there is no event queue to drain, so the call is skipped.
void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

LevelFaders::LevelFaders(OperatorPort& op, CueList& cues, CueChannels& channels, OutputDevices& devices,
                         Fader& RxSlider1, Fader& RxSlider2, Fader& Pan1)
    : op_(op),
      cues_(cues),
      channels_(channels),
      devices_(devices),
      RxSlider1_(RxSlider1),
      RxSlider2_(RxSlider2),
      Pan1_(Pan1),
      self_(std::make_shared<LevelFaders*>(this)) {
    // These run after self_ is built in the initializer list, because each wrapper captures a
    // weak_ptr to it.
    Hook(RxSlider1_, &LevelFaders::RxSlider1Change);
    Hook(RxSlider2_, &LevelFaders::RxSlider2Change);
    Hook(Pan1_, &LevelFaders::Pan1Change);
    // Loading a cue puts the pan fader on the cue's pan: that is the program moving it.
    channels_.SetFaderUpdatingFlag(&FaderUpdating);
    // Readouts start from the faders' current positions under the default Linear curve.
    RefreshReadouts();
}

LevelFaders::~LevelFaders() {
    // Withdraws the pointer to FaderUpdating handed over in the constructor, so it does not
    // outlive this object.
    channels_.SetFaderUpdatingFlag(nullptr);
}

// The earlier callback is moved into the new lambda and still runs first, so hooks stack. The
// handler runs only while weak.lock succeeds, which stops once the destructor releases self_.
void LevelFaders::Hook(Fader& fader, void (LevelFaders::*handler)()) {
    std::weak_ptr<LevelFaders*> weak = self_;
    fader.onChange = [previous = std::move(fader.onChange), weak, handler](int position) {
        if (previous) previous(position);
        if (auto self = weak.lock()) ((*self)->*handler)();
    };
}

// Under the logarithmic curve the readout is offset by 100: position 100 reads "0" and 40 reads
// "-60". Linear and ExtendedFade show the raw position.
QString LevelFaders::Readout(int value) const {
    return QString::number(curve_ == VolumeCurveKind::Logarithmic ? value - 100 : value);
}

void LevelFaders::RefreshReadouts() {
    label1_ = Readout(RxSlider1_.Position());
    label2_ = Readout(RxSlider2_.Position());
    // The sign is dropped, so pan positions -30 and 30 both read "30".
    panSet_ = QString::number(std::abs(Pan1_.Position()));
}

void LevelFaders::DisplayChanged() {
    if (onDisplayChanged) onDisplayChanged();
}

void LevelFaders::RxSlider1Change() {
    LevelChange(RxSlider1_, RxSlider2_, label1_);
}

void LevelFaders::RxSlider2Change() {
    LevelChange(RxSlider2_, RxSlider1_, label2_);
}

void LevelFaders::LevelChange(Fader& moved, Fader& other, QString& label) {
    label = Readout(moved.Position());
    DisplayChanged();
    // The link is copied only for a user move; the copied SetPosition raises the other fader's own
    // change event.
    if (linked_ && !FaderUpdating) other.SetPosition(moved.Position());
    // Moves made by the program (FaderUpdating set by NewVol or another owner of the flag) end
    // here, so audio is not set again from levels it was just set from.
    if (!FaderUpdating) NewVol(&moved == &RxSlider1_);
}

void LevelFaders::NewVol(bool /*Left*/) {
    // The flag is held for the whole call, so the Pan1 move below and any fader events delivered
    // inside ProcessPendingEvents do not re-enter NewVol.
    FaderUpdating = true;
    const PanAndVolume pv = CalcPanAndVolume(RxSlider1_.Position(), RxSlider2_.Position());
    // Pan is scaled by 100 and rounded to the nearest integer: pan 0.254 gives fader position 25.
    Pan1_.SetPosition(static_cast<int>(std::nearbyint(pv.pan * 100.0f)));
    panSet_ = QString::number(std::abs(Pan1_.Position()));
    DisplayChanged();

    const int row = SelectedRow();
    if (ValidRow(row)) {
        const QString kind = Cell(CueCol::Kind, row);
        if (!IsSoundKind(kind)) {
            // The command carries only the left level, e.g. "setvol80". Kind "4" goes to the main
            // player, "5" to the second, and any other kind is sent nothing.
            const QString command = QStringLiteral("setvol") + QString::number(RxSlider1_.Position());
            if (onVideoCommand && kind == QLatin1String("4"))
                onVideoCommand(VideoPlayerTarget::Main, command);
            if (onVideoCommand && kind == QLatin1String("5"))
                onVideoCommand(VideoPlayerTarget::Second, command);
        } else {
            // A control cue's levels act on the row it names, any other cue on itself. A control
            // cue naming no valid row changes nothing.
            const int target = TargetRow(row);
            if (ValidRow(target)) {
                const audio::DWORD stream = cues_.Runtime().CueStream[static_cast<std::size_t>(target)];
                audio::ChannelSetAttribute(stream, audio::ATTRIB_PAN, pv.pan);
                audio::ChannelSetAttribute(stream, audio::ATTRIB_VOL, pv.volume);
            }
        }
    }

    ProcessPendingEvents();
    // The pan is stored against the selected row itself.
    if (ValidRow(row)) channels_.SetCuePan(row, Pan1_.Position());
    FaderUpdating = false;
}

void LevelFaders::Pan1Change() {
    panSet_ = QString::number(std::abs(Pan1_.Position()));
    // The program moving the pan fader (NewVol, selection, fades) shows the pan it derived from the
    // levels; turning it back into levels would only add rounding and unlink the faders.
    if (FaderUpdating) {
        DisplayChanged();
        return;
    }
    // A user pan move sets the two levels apart, so the link is dropped.
    SetLinked(false);
    DisplayChanged();

    // The louder level stands for the overall volume. With left 80, right 40 and pan moved to 0,
    // both faders take what CalcLRFromPanAndVolume gives for pan 0.0 and volume 0.8.
    const int loudest = std::max(RxSlider1_.Position(), RxSlider2_.Position());
    const LeftRight lr = CalcLRFromPanAndVolume(static_cast<float>(Pan1_.Position()) / 100.0f,
                                                static_cast<float>(loudest) / 100.0f);
    // Their change events apply the new levels through NewVol.
    RxSlider1_.SetPosition(lr.left);
    RxSlider2_.SetPosition(lr.right);

    const int target = TargetRow(SelectedRow());
    // Unlike NewVol, the pan is stored against the target row.
    if (ValidRow(target)) channels_.SetCuePan(target, Pan1_.Position());
}

void LevelFaders::RxSlider1MouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton && !SaveBlockedByRunMode()) SaveVol();
}

void LevelFaders::RxSlider2MouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton && !SaveBlockedByRunMode()) SaveVol();
}

bool LevelFaders::SaveBlockedByRunMode() const {
    const int mode = cues_.RunMode();
    return mode == kRunModeTheatre || mode == kRunModeLaptopTheater;
}

void LevelFaders::SaveVol() {
    const int selected = SelectedRow();
    if (!ValidRow(selected)) return;
    const bool control = IsControlCue(selected);
    const int target = TargetRow(selected);
    const bool sound = IsSoundKind(Cell(CueCol::Kind, selected));

    // A sound cue can only be saved when it, or the cue it controls, is running. Non-sound kinds
    // skip this check.
    if (sound && (!ValidRow(target) || !cues_.Runtime().CueRunning[static_cast<std::size_t>(target)])) {
        op_.MessageDlg({QStringLiteral("Volume Change Request"),
                        QStringLiteral("Please select the Cue line of or affecting a playing cue."),
                        MsgKind::Information, mbOK, mbOK});
        return;
    }

    // A control cue whose Action cell is "0" saves onto itself. Any other selection saves onto its
    // target, which is the row itself for a non-control cue. The file must also hold that row.
    const int row = control && Cell(CueCol::Action, selected) == QLatin1String("0") ? selected : target;
    if (!ValidRow(row) || row >= cues_.File().Count()) return;

    const MsgButton answer = op_.MessageDlg(
        {QStringLiteral("Volume Change"),
         QStringLiteral("Save new volume setting for Cue ") + QString::number(row + 1) + QStringLiteral("?"),
         MsgKind::Confirmation, mbYes | mbNo, mbYes});
    // Any answer but Yes leaves the cue unchanged.
    if (answer != mbYes) return;

    CueRecord record = cues_.File().Read(row);
    auto& table = cues_.Table();
    const auto r = static_cast<std::size_t>(row);
    const int left = RxSlider1_.Position();
    const int right = RxSlider2_.Position();
    // The left level is saved only for sound kinds; the right level always is. Record and table
    // are both written, so the list matches the file without a reload.
    if (sound) {
        record.endLeft = left;
        table[CueCol::EndLeft][r] = QString::number(left);
    }
    record.endRight = right;
    table[CueCol::EndRight][r] = QString::number(right);
    // When mixTime is 0, the start levels are written with the same values as the end levels.
    if (record.mixTime == 0) {
        if (sound) {
            record.startLeft = left;
            table[CueCol::StartLeft][r] = QString::number(left);
        }
        record.startRight = right;
        table[CueCol::StartRight][r] = QString::number(right);
    }
    cues_.File().Write(row, record);
    Delay(kSaveSettleMs);
}

void LevelFaders::LinearClick() {
    SetVolumeCurve(VolumeCurveKind::Linear);
}

void LevelFaders::Logarithmic1Click() {
    SetVolumeCurve(VolumeCurveKind::Logarithmic);
}

void LevelFaders::ExtFade1Click() {
    SetVolumeCurve(VolumeCurveKind::ExtendedFade);
}

void LevelFaders::SetVolumeCurve(VolumeCurveKind curve) {
    // curve_ is set before readouts are refreshed, because Readout depends on it.
    curve_ = curve;
    ApplyVolumeCurve();
    RefreshReadouts();
    DisplayChanged();
}

void LevelFaders::ApplyVolumeCurve() {
    // Devices selected later re-apply the curve from here.
    devices_.Logarithmic = curve_ == VolumeCurveKind::Logarithmic;
    // Only Logarithmic sends 1; Linear and ExtendedFade both send 0.
    audio::SetConfig(audio::CONFIG_CURVE_VOL, devices_.Logarithmic ? 1 : 0);
}

void LevelFaders::SetLinked(bool linked) {
    // Repeated values return early, so onDisplayChanged fires only on a real change.
    if (linked_ == linked) return;
    linked_ = linked;
    DisplayChanged();
}

int LevelFaders::SelectedRow() const {
    return cues_.CurrentRow;
}

bool LevelFaders::ValidRow(int row) const {
    // The row must index both the table and the runtime stream array, so later indexing into
    // either stays in range.
    return row >= 0 && row < cues_.Table().RowCount() &&
           row < static_cast<int>(cues_.Runtime().CueStream.size());
}

QString LevelFaders::Cell(int col, int row) const {
    return cues_.Table()[col][static_cast<std::size_t>(row)];
}

bool LevelFaders::IsControlCue(int row) const {
    const QString kind = Cell(CueCol::Kind, row);
    // These kinds are never control cues. Any other kind is one when its File cell parses as an
    // integer, e.g. "12".
    if (kind == QLatin1String("6") || kind == QLatin1String("7") || kind == QLatin1String("9") ||
        kind == QLatin1String("10"))
        return false;
    int line = 0;
    return TryStrToInt(Cell(CueCol::File, row), line);
}

int LevelFaders::TargetRow(int row) const {
    if (!ValidRow(row) || !IsControlCue(row)) return row;
    int line = 0;
    TryStrToInt(Cell(CueCol::File, row), line);
    // The File number is 1-based: "12" gives row 11, and "0" gives -1, which ValidRow rejects.
    return line - 1;
}

}  // namespace nv
