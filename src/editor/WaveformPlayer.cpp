/*
 * Plays a sound file for the waveform window through a decoding stream plugged into a private
 * mixer, and ends or loops a section with two position syncs on the stream. Open must succeed
 * before the other calls do anything. The sync callbacks read context_, which SetSection updates.
 * Close removes the syncs and frees the mixer and then the stream.
 */
#include "editor/WaveformPlayer.h"

#include <algorithm>

#include "audio/FileStream.h"
#include "audio/engine/Types.h"
#include "support/Log.h"

namespace nv {

namespace {

// The stream is decode-only, so it is heard only through the mixer created in Open.
constexpr audio::DWORD kStreamFlags = audio::UNICODE | audio::STREAM_DECODE | audio::SAMPLE_FLOAT;
constexpr audio::DWORD kMixerFlags = audio::MIXER_END;
constexpr audio::DWORD kAddFlags = audio::MIXER_CHAN_MATRIX | audio::MIXER_CHAN_BUFFER;

}  // namespace

bool WaveformPlayer::Open(const QString& path, int device, int speakers) {
    Close();
    audio::SetDevice(static_cast<audio::DWORD>(std::max(device, 0)));
    stream_ = CreateFileStream(path, kStreamFlags, kStreamFlags);
    if (!stream_) return false;
    // The mixer has at least two output channels: a speakers value of 0 or 1 still gives stereo.
    mixer_ = audio::Mixer_StreamCreate(44100, static_cast<audio::DWORD>(std::max(speakers, 2)), kMixerFlags);
    if (!mixer_ || !audio::Mixer_StreamAddChannel(mixer_, stream_, kAddFlags)) {
        Log(QStringLiteral("Waveform: no mixer for playing %1 (error %2)")
                .arg(path)
                .arg(audio::ErrorGetCode()));
        // Close frees the stream already created, so a failed Open leaves nothing open.
        Close();
        return false;
    }
    return true;
}

void WaveformPlayer::Close() {
    if (loopSync_) audio::ChannelRemoveSync(stream_, loopSync_);
    if (stopSync_) audio::ChannelRemoveSync(stream_, stopSync_);
    loopSync_ = stopSync_ = 0;
    // The mixer goes first: the stream it carried is freed after it.
    if (mixer_) audio::StreamFree(mixer_);
    if (stream_) audio::StreamFree(stream_);
    mixer_ = stream_ = 0;
}

double WaveformPlayer::Length() const {
    if (!stream_) return 0;
    const audio::QWORD bytes = audio::ChannelGetLength(stream_, audio::POS_BYTE);
    // All ones is the engine's failure value, and it is reported as a length of 0 seconds.
    if (bytes == static_cast<audio::QWORD>(-1)) return 0;
    return std::max(audio::ChannelBytes2Seconds(stream_, bytes), 0.0);
}

bool WaveformPlayer::Play(double start, int& errorCode) {
    errorCode = 0;
    if (!stream_ || !mixer_) {
        errorCode = audio::ERROR_HANDLE;
        return false;
    }
    audio::ChannelSetPosition(stream_, audio::ChannelSeconds2Bytes(stream_, start), audio::POS_BYTE);
    // A stream stopped at the section's end plays again from here.
    audio::ChannelPlay(stream_, false);
    if (!audio::ChannelPlay(mixer_, true)) {
        errorCode = audio::ErrorGetCode();
        return false;
    }
    return true;
}

void WaveformPlayer::Stop() {
    if (mixer_) audio::ChannelStop(mixer_);
}

bool WaveformPlayer::Playing() const {
    // At the section's end StopProc stops only the stream while the mixer may stay active, so both
    // have to be playing.
    return mixer_ && audio::ChannelIsActive(mixer_) == audio::ACTIVE_PLAYING &&
           audio::ChannelIsActive(stream_) == audio::ACTIVE_PLAYING;
}

double WaveformPlayer::Position() const {
    if (!stream_) return -1;
    const audio::QWORD bytes = audio::ChannelGetPosition(stream_, audio::POS_BYTE);
    if (bytes == static_cast<audio::QWORD>(-1)) return -1;
    return audio::ChannelBytes2Seconds(stream_, bytes);
}

void WaveformPlayer::SetSection(double start, double stop, bool loop) {
    if (!stream_) return;
    const audio::QWORD startBytes = audio::ChannelSeconds2Bytes(stream_, start);
    // A failed conversion (-1) is not kept as the jump target; 0 is stored in its place.
    context_.startBytes.store(startBytes == static_cast<audio::QWORD>(-1) ? 0 : startBytes);
    context_.loop.store(loop);
    // The old syncs are removed first, so calling SetSection again does not leave two stops in
    // place.
    if (loopSync_) audio::ChannelRemoveSync(stream_, loopSync_);
    if (stopSync_) audio::ChannelRemoveSync(stream_, stopSync_);
    const audio::QWORD stopBytes = audio::ChannelSeconds2Bytes(stream_, stop);
    // Both syncs sit on the same stop byte: the mixtime one jumps inside the mix with no gap, and
    // the other, delivered later, only stops the stream.
    loopSync_ = audio::ChannelSetSync(stream_, audio::SYNC_MIXTIME | audio::SYNC_POS, stopBytes, &LoopProc,
                                      &context_);
    stopSync_ = audio::ChannelSetSync(stream_, audio::SYNC_POS, stopBytes, &StopProc, &context_);
}

void WaveformPlayer::LoopProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user) {
    const auto* c = static_cast<const Context*>(user);
    if (!c->loop.load()) return;
    // If the start byte is rejected, the stream goes back to its beginning instead of running on
    // past the stop.
    if (!audio::ChannelSetPosition(channel, c->startBytes.load(), audio::POS_BYTE))
        audio::ChannelSetPosition(channel, 0, audio::POS_BYTE);
}

void WaveformPlayer::StopProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user) {
    // Delivered on the main thread: without Loop the section ends here, and so does the mixer.
    if (!static_cast<const Context*>(user)->loop.load()) audio::ChannelStop(channel);
}

}  // namespace nv
