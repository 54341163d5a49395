#pragma once
// Wakes the main thread from a MIDI delivery thread without blocking or allocating there: a write
// to an eventfd that a socket notifier on the main thread watches. Posting a Qt event instead
// would allocate on JACK's real-time thread.
//
// Threads: Wake from any thread; the handler runs on the thread that created this object.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace nv {

class MidiWakeup : public QObject {
  public:
    explicit MidiWakeup(std::function<void()> handler);
    ~MidiWakeup() override;

    void Wake();

  private:
    void Readable();

    std::function<void()> handler_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace nv
