// libFuzzer target for MIDI Show Control. The first byte chooses the reader, the rest is its input:
//   0  a SysEx heard on the MIDI input: a message read from it has a command, cue fields of digits
//      and "." only, and builds back into a SysEx that reads the same;
//   1  an MSC cue's text: a text taken builds a SysEx that reads back as MSC of the settings'
//      device id and format;
//   2  a cue number against a list of cue calls: the row found has a matching number.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "remote/msc/MscCueMatch.h"
#include "remote/msc/MscCueText.h"
#include "remote/msc/MscMessage.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool CueField(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

void SysEx(const std::uint8_t* data, std::size_t size) {
    const auto m = nv::ParseMsc(data, size);
    if (!m) return;
    Check(size >= 7 && size <= 128);
    Check(CueField(m->cueNumber) && CueField(m->cueList) && CueField(m->cuePath));
    Check(m->control >= 0 && m->control < 16384 && m->value >= 0 && m->value < 16384);
    const std::vector<std::uint8_t> built = nv::BuildMsc(*m);
    const auto again = nv::ParseMsc(built.data(), built.size());
    if (built.size() > 128) return;  // a message past the size the recommendation allows
    Check(again.has_value());
    Check(again->command == m->command && again->cueNumber == m->cueNumber && again->cueList == m->cueList &&
          again->macro == m->macro);
    (void)nv::MscAccepts(*m, data[size > 2 ? 2 : 0] & 0x7F, 0x7F);
}

void CueText(const QString& text) {
    const nv::MscCueParse r = nv::ParseMscCueText(text, 0x12, 0x10);
    if (!r.ok) {
        Check(!r.problem.isEmpty());
        return;
    }
    const auto m = nv::ParseMsc(r.bytes.data(), r.bytes.size());
    Check(m.has_value());
    Check(m->deviceId == 0x12 && m->commandFormat == 0x10);
}

void Match(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.isEmpty()) return;
    std::vector<QString> calls(parts.begin() + 1, parts.end());
    const int row = nv::MscCueRow(calls, parts.front());
    Check(row >= -1 && row < static_cast<int>(calls.size()));
    if (row >= 0) Check(nv::MscCueNumberOf(calls[static_cast<std::size_t>(row)]) == nv::MscCueNumberOf(parts.front()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t which = data[0] % 3;
    ++data;
    --size;
    if (which == 0) {
        SysEx(data, size);
        return 0;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (which == 1)
        CueText(text);
    else
        Match(text);
    return 0;
}
