#pragma once
// The test's own MIDI client on a back end (JACK or ALSA): a port "notes" that plays into
// Norvane's input and a port "rec" that records what Norvane's MIDI cues send.
//
// Threads: the test's thread; recording happens on the back end's thread under a mutex.
#include <RtMidi.h>

#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nv::test {

using MidiBytes = std::vector<unsigned char>;

// The test's own client: a port that plays into Norvane and one that records what it sends.
class MidiTestClient {
  public:
    MidiTestClient(RtMidi::Api api, const std::string& name) : api_(api), name_(name) {}

    void OpenNotes() {
        notes_ = std::make_unique<RtMidiOut>(api_, name_);
        notes_->openVirtualPort("notes");
    }
    void CloseNotes() { notes_.reset(); }
    bool NotesOpen() const { return notes_ != nullptr; }
    void OpenRecorder() {
        rec_ = std::make_unique<RtMidiIn>(api_, name_ + "rec");
        rec_->ignoreTypes(false, false, false);
        rec_->setCallback(&MidiTestClient::Record, this);
        rec_->openVirtualPort("rec");
    }
    void CloseRecorder() { rec_.reset(); }
    void Send(const MidiBytes& bytes) { notes_->sendMessage(&bytes); }
    std::vector<MidiBytes> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    QString NotesPort() const { return QString::fromStdString(name_ + ":notes"); }
    QString RecorderPort() const { return QString::fromStdString(name_ + "rec:rec"); }

  private:
    static void Record(double, std::vector<unsigned char>* bytes, void* self) {
        auto* c = static_cast<MidiTestClient*>(self);
        std::lock_guard lock(c->mutex_);
        c->received_.push_back(*bytes);
    }

    RtMidi::Api api_;
    std::string name_;
    std::unique_ptr<RtMidiOut> notes_;
    std::unique_ptr<RtMidiIn> rec_;
    std::mutex mutex_;
    std::vector<MidiBytes> received_;
};

}  // namespace nv::test
