// The linear time code stream.
#include "audio/engine/ApiInternal.h"
#include "audio/engine/AudioLtc.h"
#include "audio/engine/LtcGenerator.h"

namespace audio {
namespace detail {
// From ApiStreams.cpp: the device new streams are made on, and a source stream over a decoder.
Device* CreationDevice(Engine& e);
HSTREAM MakeSourceStream(Engine& e, Device* d, std::unique_ptr<Decoder> decoder, DWORD ctype, DWORD flags,
                         const std::string& name);
}  // namespace detail

using namespace detail;

HSTREAM LTC_StreamCreate(const char* text, DWORD flags) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    if (!text) return Fail(ERROR_ILLPARAM);
    const auto start = ParseLtcText(text);
    if (!start) return Fail(ERROR_FILEOPEN);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    auto generator = LtcGenerator::Open(*start, d->Rate());
    if (!generator) return Fail(ERROR_MEM);
    return MakeSourceStream(e, d, std::move(generator), CTYPE_FILE, flags, text);
}

}  // namespace audio
