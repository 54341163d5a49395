/*
 * Keeps two parallel lists, the captions the editor shows and the kind codes behind them, so a
 * list position maps to a kind code and back. Build fills them once, and every later change calls
 * onChanged.
 */
#include "show/EditorKinds.h"

#include "cuelist/CueKind.h"

namespace nv {

void EditorKinds::Add(const QString& kind) {
    // Both lists are appended together, so they keep the same length and share each index.
    captions_ << KindCaption(kind);
    kinds_ << kind;
}

void EditorKinds::Build(bool midiOutput, bool lightingPort) {
    if (built_) return;
    built_ = true;
    for (const QString& k : {Kind::Sound, Kind::Osc, Kind::Video, Kind::SecondaryVideo, Kind::NetworkVideo})
        Add(k);
    if (midiOutput) Add(Kind::MidiOutput);
    if (lightingPort) Add(Kind::Lighting);
    Add(Kind::Mixer);
    Add(Kind::Dmx);
    if (onChanged) onChanged();
}

void EditorKinds::AddMidiOutput() {
    // Before the list is built the output's state decides at the build.
    if (!built_ || kinds_.contains(Kind::MidiOutput)) return;
    Add(Kind::MidiOutput);
    if (onChanged) onChanged();
}

QString EditorKinds::KindAt(int position) const {
    return position >= 0 && position < kinds_.size() ? kinds_[position] : QString();
}

int EditorKinds::PositionOf(const QString& kind) const {
    return kinds_.indexOf(kind);
}

}  // namespace nv
