/*
 * Turns the engine's end, slide and position syncs into show changes. Each setter registers a
 * static procedure with this object, or a row's loop context, as its user pointer, and the
 * procedure casts it back and calls the matching member on the main thread. The end procedures
 * look up the row or rows whose CueStream holds the ended channel, reset that row's runtime flags
 * and grid text, colour it ended and, for the current row with no edit active, advance the show. A
 * playlist end instead loads and starts the next entry on the same row.
 */
#include "show/EndProcedures.h"

#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "show/Fades.h"
#include "show/RunTimer.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

EndProcedures::EndProcedures(ShowControl& show) : show_(show) {}
EndProcedures::~EndProcedures() = default;

// ---- sync setters

audio::HSYNC EndProcedures::SetCueEndSync(audio::DWORD channel, audio::DWORD type, audio::QWORD param) {
    // The user pointer is this object, so it has to outlive every sync it sets; the static
    // procedure casts the pointer back.
    return audio::Mixer_ChannelSetSync(channel, type, param, &CueEndProc, this);
}

audio::HSYNC EndProcedures::SetFadeEndSync(audio::DWORD channel, audio::DWORD type) {
    // SYNC_SLIDE is combined with the caller's flags; with the default type 0 it is a plain
    // slide-end sync.
    return audio::Mixer_ChannelSetSync(channel, audio::SYNC_SLIDE | type, 0, &FadeEndProc, this);
}

audio::HSYNC EndProcedures::SetCueFadeEndSync(audio::DWORD channel) {
    return audio::Mixer_ChannelSetSync(channel, audio::SYNC_SLIDE, 0, &CueFadeEndProc, this);
}

audio::HSYNC EndProcedures::SetPlaylistEndSync(audio::DWORD channel) {
    return audio::Mixer_ChannelSetSync(channel, audio::SYNC_END, 0, &PlaylistEndProc, this);
}

EndProcedures::LoopContext& EndProcedures::Loop(int row) {
    // The vector grows to cover the row. Each context sits behind a unique_ptr, so the address
    // handed to the mix stays valid when a later row makes the vector grow.
    if (loops_.size() <= static_cast<std::size_t>(row)) loops_.resize(static_cast<std::size_t>(row) + 1);
    auto& c = loops_[static_cast<std::size_t>(row)];
    if (!c) c = std::make_unique<LoopContext>();
    return *c;
}

audio::HSYNC EndProcedures::SetLoopSync(int row, audio::DWORD channel, audio::QWORD stopBytes) {
    // The row's start time in seconds is turned into a byte position on this channel; for example
    // a start cell of "12.5" gives the byte offset of 12.5 s.
    const double start = StrToFloatSafe(show_.Cell(CueCol::StartTime, row));
    const audio::QWORD startBytes = audio::ChannelSeconds2Bytes(channel, start);
    // A failed conversion, the -1 value, falls back to byte 0. The start is stored before the sync
    // is set, so the mix never reads an unfilled context. Both Loop(row) calls return the same
    // object.
    Loop(row).startBytes = startBytes == static_cast<audio::QWORD>(-1) ? 0 : startBytes;
    return audio::ChannelSetSync(channel, audio::SYNC_MIXTIME | audio::SYNC_POS, stopBytes, &LoopJumpProc,
                                 &Loop(row));
}

// ---- trampolines

void EndProcedures::CueEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user) {
    static_cast<EndProcedures*>(user)->EndIndependent(channel);
}

void EndProcedures::FadeEndProc(audio::HSYNC handle, audio::DWORD channel, audio::DWORD, void* user) {
    static_cast<EndProcedures*>(user)->EndIndependentFade(channel, handle);
}

void EndProcedures::CueFadeEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD data, void* user) {
    static_cast<EndProcedures*>(user)->EndIndependentCueFade(channel, data);
}

void EndProcedures::PlaylistEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user) {
    static_cast<EndProcedures*>(user)->EndPlaylist(channel);
}

void EndProcedures::LoopJumpProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user) {
    // Inside the mix: only the context, filled before the sync was set, is read.
    const auto* ctx = static_cast<const LoopContext*>(user);
    // When the jump to the start position fails, playback restarts at byte 0 instead, so the loop
    // still returns to the start.
    if (!audio::ChannelSetPosition(channel, ctx->startBytes.load(), audio::POS_BYTE))
        audio::ChannelSetPosition(channel, 0, audio::POS_BYTE);
}

// ---- helpers

int EndProcedures::FirstRowOf(audio::DWORD channel) const {
    // Rows without a stream hold 0 in CueStream, so a zero channel would match every free row; it
    // returns -1 instead.
    if (!channel) return -1;
    const auto& streams = show_.Cues().Runtime().CueStream;
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (streams[i] == channel) return static_cast<int>(i);
    return -1;
}

int EndProcedures::LastRowOf(audio::DWORD channel) const {
    if (!channel) return -1;
    const auto& streams = show_.Cues().Runtime().CueStream;
    // Scans from the end, so among rows that share the channel it returns the highest one.
    for (std::size_t i = streams.size(); i-- > 0;)
        if (streams[i] == channel) return static_cast<int>(i);
    return -1;
}

void EndProcedures::Advance() {
    show_.Runs().Advance();
}

// ---- procedures

void EndProcedures::EndIndependent(audio::DWORD channel) {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    // Every row playing the channel is stopped and cleared in row order until one of the returns
    // below ends the scan. A zero channel matches no row.
    for (int i = 0; i <= show_.LastRow(); ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (!channel || rt.CueStream[ii] != channel) continue;
        audio::ChannelStop(rt.CueMixer[ii]);
        rt.CueStream[ii] = 0;
        rt.CueFadeToPause[ii] = false;
        rt.CueLoaded[ii] = false;
        rt.CueRunning[ii] = false;
        s.LastEndedRow = i;
        show_.SetGridText(3, i, QString());
        show_.SetGridText(4, i, QString());
        show_.ColourRow(i, ShowColour::Ended);
        // HoldAdvance is consumed by a single end: the flag is cleared and the scan stops, so this
        // end does not advance the show and later rows on the channel are not cleared.
        if (s.HoldAdvance) {
            s.HoldAdvance = false;
            return;
        }
        // The test uses the selected row's action code, not row i's. When i is that cue's control
        // target, both rows are coloured ended before the show advances.
        const QString action = show_.Sel(CueCol::Action);
        if ((action == QLatin1String("5") || action == QLatin1String("6") || action == QLatin1String("3")) &&
            i == s.ControlTarget) {
            show_.ColourRow(s.ControlTarget, ShowColour::Ended);
            show_.ColourRow(show_.CurrentRow(), ShowColour::Ended);
            Advance();
            return;
        }
        // Only the end of the current row advances the show, and not while an edit is active;
        // other rows just end and the scan goes on.
        if (i == show_.CurrentRow() && !s.EditActive) {
            Advance();
            return;
        }
    }
}

void EndProcedures::EndIndependentFade(audio::DWORD channel, audio::HSYNC handle) {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    const int i = FirstRowOf(channel);
    if (i < 0) return;
    const auto ii = static_cast<std::size_t>(i);
    // The running flag is read before the silence branch clears it, because the advance test below
    // needs the value it had when the fade ended.
    const bool wasRunning = rt.CueRunning[ii];
    // A fade to pause pauses the row's mixer and leaves its stream in place, so the cue can be
    // resumed.
    if (rt.CueFadeToPause[ii]) {
        audio::ChannelPause(rt.CueMixer[ii]);
        show_.ColourRow(s.LastStartedRow, ShowColour::Ended);
    } else {
        // A fade to -1 has already ended and released the channel: that reads as silence too.
        float volume = 0;
        if (!audio::ChannelGetAttribute(channel, audio::ATTRIB_VOL, &volume)) volume = 0;
        if (volume == 0) {
            audio::ChannelStop(rt.CueMixer[ii]);
            s.LastEndedRow = i;
            rt.CueRunning[ii] = false;
            show_.SetGridText(3, i, QString());
            show_.SetGridText(4, i, QString());
            show_.ColourRow(i, ShowColour::Ended);
            if (!s.CrossFadeOn) show_.ColourRow(s.LastStartedRow, ShowColour::Ended);
            rt.CueStream[ii] = 0;
            // If the row that just ended is the current one, the transport rewinds it.
            if (show_.CurrentRow() == s.LastEndedRow) show_.Transports().DoRewind();
        }
    }
    if (!s.EditActive) {
        const QString file = show_.Sel(CueCol::File).trimmed();
        // The show advances when this row was running and is current, or when the selected cue's
        // file cell names this row by its 1-based number; for example a file of "4" matches row
        // index 3.
        if (wasRunning && i == show_.CurrentRow())
            Advance();
        else if (IsNumber(file) && StrToIntSafe(file) == i + 1)
            Advance();
    }
    if (LogLevel() > 1)
        Log(QStringLiteral("End fade ") + QString::number(i + 1) + QStringLiteral(" for ") +
            QString::number(handle));
}

void EndProcedures::EndIndependentCueFade(audio::DWORD channel, audio::DWORD attribute) {
    // Slide syncs fire for every attribute, so only the end of a volume slide counts here.
    if (attribute != audio::ATTRIB_VOL) return;
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    // The last row on the channel is taken, which is the cue that took the channel over when there
    // is one. Its stream and mixer are left in place here.
    const int i = LastRowOf(channel);
    if (i < 0) return;
    const auto ii = static_cast<std::size_t>(i);
    show_.ColourRow(i, ShowColour::Ended);
    rt.CueFadeToPause[ii] = false;
    rt.CueLoaded[ii] = false;
    rt.CueRunning[ii] = false;
    show_.SetGridText(3, i, QString());
    show_.SetGridText(4, i, QString());
    if (!s.EditActive && i == show_.CurrentRow()) Advance();
    if (LogLevel() >= 2)
        Log(QStringLiteral("End cue fade ") + QString::number(i + 1) + QStringLiteral(" for ") +
            QString::number(attribute));
}

void EndProcedures::EndPlaylist(audio::DWORD channel) {
    ShowState& s = show_.State();
    CueChannels& channels = show_.Channels();
    auto& rt = show_.Cues().Runtime();
    Playlist& list = channels.CurrentPlaylist();
    // The ended entry's volume and pan are read, with 1 and 0 as defaults, so the next entry
    // starts at the same level and position.
    float volume = 1;
    float pan = 0;
    audio::ChannelGetAttribute(channel, audio::ATTRIB_VOL, &volume);
    audio::ChannelGetAttribute(channel, audio::ATTRIB_PAN, &pan);
    const bool sliding = audio::ChannelIsSliding(channel, audio::ATTRIB_VOL) != 0;
    // While a volume slide is running the last row on the channel is used, and otherwise the
    // first.
    const int row = sliding ? LastRowOf(channel) : FirstRowOf(channel);
    // An entry already followed up (the run timer saw it end first) leaves the next one's timer alone.
    if (row < 0) return;
    // The run timer stays off while the next entry loads. Only a successful start turns it back
    // on.
    show_.RunTimerT.SetEnabled(false);
    const auto ri = static_cast<std::size_t>(row);
    if (sliding) show_.Repaint(row);
    // The entry's chain has ended and releases itself: its mixer ends with its only source and
    // frees both. Freeing it here as well would race with that release, so the row only lets go.
    rt.CueStream[ri] = 0;
    rt.CueMixer[ri] = 0;
    show_.SetGridText(3, row, QString());

    // finished closes the list and resets the row. It arms AdvTimer1 rather than advancing
    // directly, and only for the current row when no edit is active.
    auto finished = [&] {
        list.Close();
        if (show_.Cell(CueCol::Kind, row) == QLatin1String("2")) show_.ColourRow(row, ShowColour::Ended);
        s.LastEndedRow = row;
        rt.CueRunning[ri] = false;
        rt.CueFadeToPause[ri] = false;
        rt.CueStream[ri] = 0;
        if (row == show_.CurrentRow() && !s.EditActive) show_.AdvTimer1.SetEnabled(true);
    };
    // PlaylistAtEnd was set when the last entry started, so a looping row (loop mode "1") restarts
    // the list here without reading past its end. A failed restart finishes the playlist.
    if (list.PlaylistAtEnd && show_.Cell(CueCol::LoopMode, row) == QLatin1String("1")) {
        if (!list.Restart()) {
            finished();
            return;
        }
    } else {
        switch (list.ReadNext()) {
            case Playlist::Next::Missing:
                show_.Op().ShowError(QStringLiteral("Missing File"),
                                     QStringLiteral("Unable to find ") + list.PlaylistEntry +
                                         QStringLiteral(".") + QStringLiteral("\n\r") +
                                         QStringLiteral("Please check your playlist."));
                rt.CueRunning[ri] = false;
                rt.CueStream[ri] = 0;
                show_.ColourRow(row, ShowColour::Ended);
                return;
            case Playlist::Next::End:
                // Nothing follows the entry that ended: a looping playlist starts over, any other
                // one is finished.
                if (show_.Cell(CueCol::LoopMode, row) == QLatin1String("1") && list.Restart()) break;
                list.PlaylistAtEnd = true;
                finished();
                return;
            case Playlist::Next::Found:
                break;
        }
    }

    // The row's device is made current before LoadBass, so the next entry's chain is built on that
    // device; LoadBass leaves the new stream in CueStream[ri].
    show_.Devices().SelectCueDevice(show_.Cell(CueCol::Device, row));
    channels.LoadBass(list.EntryPath, row);
    const audio::DWORD next = rt.CueStream[ri];
    if (!next) {
        show_.Op().ShowError(
            QStringLiteral("Sound File problem"),
            QStringLiteral("Can't play the file! Please check your playlist.\n\rFile name: ") +
                list.PlaylistEntry);
        LogIfEnabled(QStringLiteral("Channel error: ") + QString::number(audio::ErrorGetCode()));
        rt.CueRunning[ri] = false;
        return;
    }
    s.LastSoundRow = row;
    s.PlayingRow = row;
    const audio::QWORD bytes = audio::ChannelGetLength(next, audio::POS_BYTE);
    // A length of -1 means the length is unknown, and the row keeps its old CueLength.
    if (bytes != static_cast<audio::QWORD>(-1))
        rt.CueLength[ri] = static_cast<float>(audio::ChannelBytes2Seconds(next, bytes));
    audio::ChannelSetAttribute(next, audio::ATTRIB_VOL, volume);
    audio::ChannelSetAttribute(next, audio::ATTRIB_PAN, pan);
    // Only kind "2" rows set the end sync on the new entry that brings its end back to this
    // procedure.
    if (show_.Cell(CueCol::Kind, row) == QLatin1String("2")) {
        s.LastStartedRow = row;
        rt.CueSync[ri] = SetPlaylistEndSync(next);
    }
    if (audio::ChannelPlay(rt.CueMixer[ri], 1)) {
        rt.CueRunning[ri] = true;
        bool fadesOut = false;
        // Carry continues the running fade over the new channel and reports through fadesOut
        // whether that fade goes to silence.
        if (sliding && show_.Fading().Slides().Carry(channel, volume, next, fadesOut)) {
            // The fade that ran when the entry ended goes on over this one, and when it was a fade
            // to silence the playlist ends with it as the cue would have.
            if (fadesOut) rt.CueFadeSync[ri] = SetFadeEndSync(next);
        } else if (sliding) {
            // Otherwise the pan slides to centre over ResumeFadeTenths tenths; for example 15
            // tenths gives 1500 ms. A negative value counts as 0.
            const auto ms = static_cast<audio::DWORD>(std::max(0, s.ResumeFadeTenths) * 100);
            audio::ChannelSlideAttribute(next, audio::ATTRIB_PAN, 0, ms);
            show_.Fading().Slides().Slide(next, 0, ms, false);
        }
        // When no lines remain, the next end goes through the restart-or-finish branch above.
        list.PlaylistAtEnd = !list.HasMoreLines();
        show_.RunTimerT.SetEnabled(true);
    } else {
        show_.Op().ShowError(
            QStringLiteral("Sound File Play problem"),
            QStringLiteral("Can't play the file! Please check your playlist.\n\rFile name: ") +
                list.PlaylistEntry);
        LogIfEnabled(QStringLiteral("Play error: ") + QString::number(audio::ErrorGetCode()));
        rt.CueRunning[ri] = false;
    }
}

void EndProcedures::CdEnd(audio::HSTREAM cdStream) {
    ShowState& s = show_.State();
    CueChannels& channels = show_.Channels();
    const int row = channels.RowOfCdStream(cdStream);
    if (!show_.ValidRow(row)) return;
    auto& rt = show_.Cues().Runtime();
    const auto ri = static_cast<std::size_t>(row);
    if (channels.CdContinue) {
        const audio::DWORD value = audio::CD_StreamGetTrack(cdStream);
        // The value holds the track in its low 16 bits and the drive in its high 16. The next
        // track wraps: track 4 of 5 goes to 0. With no tracks found the track is left as it is and
        // the stream plays again.
        const audio::DWORD track = value & 0xFFFF;
        const audio::DWORD drive = value >> 16;
        const audio::DWORD tracks = audio::CD_GetTracks(drive);
        if (tracks > 0) audio::CD_StreamSetTrack(cdStream, (track + 1) % tracks);
        s.PlayingRow = row;
        audio::ChannelPlay(rt.CueMixer[ri], 1);
        return;
    }
    if (show_.Cell(CueCol::Kind, row) == QLatin1String("2")) show_.ColourRow(row, ShowColour::Ended);
    s.LastEndedRow = row;
    rt.CueRunning[ri] = false;
    rt.CueFadeToPause[ri] = false;
    rt.CueLoaded[ri] = false;
}

}  // namespace nv
