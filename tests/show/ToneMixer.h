#pragma once
// A constant mono tone playing in a stereo mixer on an offline engine, for the level meter tests:
// the matrix gains set what the mixer's left and right outputs peak at, and time passes only when
// the test renders it.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

#include "TempDir.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"

namespace nv::test {

class ToneMixer {
  public:
    static constexpr int kRate = 44100;

    // `sample` is the tone's 16-bit value; `left` and `right` the gains from it to each output.
    ToneMixer(std::int16_t sample, float left, float right, double seconds = 2.0) {
        audio::EngineOptions o;
        o.offline = true;
        o.offlineDevices = {{"Offline Stereo", 2}};
        audio::ResetEngine(o);
        EXPECT_TRUE(audio::Init(1, kRate, 0));
        const QString path = dir.file(QStringLiteral("tone.wav"));
        WriteMonoWav(path, sample, static_cast<std::uint32_t>(seconds * kRate));
        const QByteArray name = path.toUtf8();
        stream =
            audio::StreamCreateFile(0, name.constData(), 0, 0, audio::STREAM_DECODE | audio::SAMPLE_FLOAT);
        mixer = audio::Mixer_StreamCreate(kRate, 2, audio::MIXER_END);
        EXPECT_TRUE(audio::Mixer_StreamAddChannel(mixer, stream, audio::MIXER_CHAN_MATRIX));
        const float matrix[2] = {left, right};
        EXPECT_TRUE(audio::Mixer_ChannelSetMatrix(stream, matrix, 2, 1));
        EXPECT_TRUE(audio::ChannelPlay(mixer, 1));
    }
    ~ToneMixer() { audio::ShutdownEngine(); }

    void Render(double seconds) {
        const int steps = static_cast<int>(seconds * 100 + 0.5);
        std::vector<float> out(kRate / 100 * 2);
        for (int i = 0; i < steps; ++i) {
            audio::OfflineAdvance(1, kRate / 100, out.data());
            audio::ProcessEvents();
        }
    }

    TempDir dir;
    audio::HSTREAM stream = 0;
    audio::HSTREAM mixer = 0;

  private:
    static void WriteMonoWav(const QString& path, std::int16_t sample, std::uint32_t frames) {
        QByteArray b;
        auto put = [&b](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        b.append("RIFF");
        put(36 + frames * 2, 4);
        b.append("WAVEfmt ");
        put(16, 4);
        put(1, 2);  // PCM
        put(1, 2);  // mono
        put(kRate, 4);
        put(kRate * 2, 4);
        put(2, 2);
        put(16, 2);
        b.append("data");
        put(frames * 2, 4);
        for (std::uint32_t i = 0; i < frames; ++i)
            put(static_cast<std::uint16_t>(sample), 2);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
};

}  // namespace nv::test
