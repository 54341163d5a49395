/*
 * Records a PulseAudio source by running `parec`, which writes raw mono 16-bit little-endian
 * samples at 44100 Hz into a file. `Samples` and `SampleCount` read that file while recording goes
 * on or after `Stop`.
 */
#include "SinkRecorder.h"

#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>

namespace nv::test {

SinkRecorder::SinkRecorder(const QProcessEnvironment& env, const QString& source, const QString& rawFile)
    : file_(rawFile) {
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(rawFile);
    process_.setStandardErrorFile(rawFile + QStringLiteral(".log"));
    process_.start(QStringLiteral("parec"), {QStringLiteral("--device=") + source, "--raw", "--format=s16le",
                                             "--rate=44100", "--channels=1", "--latency-msec=20"});
    started_ = process_.waitForStarted(10000);
}

SinkRecorder::~SinkRecorder() {
    Stop();
}

void SinkRecorder::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Reads from sample `first` onward (2 bytes per sample) and scales each value by 1/32768, so
// -32768 becomes -1.0 and 16384 becomes 0.5. A trailing odd byte is dropped.
std::vector<float> SinkRecorder::Samples(std::size_t first) const {
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A failed seek returns no samples.
    if (first > 0 && !f.seek(static_cast<qint64>(first) * 2)) return {};
    const QByteArray bytes = f.readAll();
    std::vector<float> out(static_cast<std::size_t>(bytes.size()) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.constData() + i * 2, 2);
        out[i] = static_cast<float>(v) / 32768.0f;
    }
    return out;
}

std::size_t SinkRecorder::SampleCount() const {
    // Counts whole samples from the file size, without reading the file.
    return static_cast<std::size_t>(QFileInfo(file_).size()) / 2;
}

}  // namespace nv::test
