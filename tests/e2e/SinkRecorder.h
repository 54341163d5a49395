#pragma once
// Records a PulseAudio source (a sink's monitor) with parec into a raw file: mono, 16-bit, 44.1 kHz.
// The file can be read while the recording runs. Stopped by its pid.
//
// Threads: one thread (the test's).
#include <QProcess>
#include <QString>
#include <cstddef>
#include <vector>

namespace nv::test {

class SinkRecorder {
  public:
    static constexpr int kRate = 44100;

    // `env` reaches the server to record from.
    SinkRecorder(const QProcessEnvironment& env, const QString& source, const QString& rawFile);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    bool Started() const { return started_; }
    // Ends the recording; what was recorded stays in the file.
    void Stop();
    // The samples recorded so far from sample `first` on, -1..1.
    std::vector<float> Samples(std::size_t first = 0) const;
    // How many samples are recorded so far, without reading them.
    std::size_t SampleCount() const;

  private:
    QString file_;
    QProcess process_;
    bool started_ = false;
};

}  // namespace nv::test
