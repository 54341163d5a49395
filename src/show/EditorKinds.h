#pragma once
// The cue editor's list of cue kinds and the kind code behind each entry. Built once when the
// window first comes up; kinds whose link is missing then are left out ("Midi Output" without an
// output port, "NV Lighting Cue" without a lighting port), and "Midi Output" joins the end of the
// list when an output port is chosen later.
//
// Threads: main thread only.
#include <QString>
#include <QStringList>
#include <functional>

namespace nv {

class EditorKinds {
  public:
    void Build(bool midiOutput, bool lightingPort);
    bool Built() const { return built_; }
    // Appends "Midi Output" when the list lacks it.
    void AddMidiOutput();

    const QStringList& Captions() const { return captions_; }
    // The kind code at a list position, or empty.
    QString KindAt(int position) const;
    // The list position of a kind code, or -1.
    int PositionOf(const QString& kind) const;

    // The list changed (a view refreshes its box).
    std::function<void()> onChanged;

  private:
    void Add(const QString& kind);

    QStringList captions_;
    QStringList kinds_;
    bool built_ = false;
};

}  // namespace nv
