// libFuzzer target for the OSC codec: unpacking, lazy decoding, encoding and address matching.
// Besides "no crash, no sanitizer report" it checks properties that catch wrong answers:
//  - a packet whose messages all decode encodes to bytes that unpack, decode and encode to the same
//    bytes again;
//  - a message answers MatchAddress once, and again after Unmatch;
//  - the address matcher agrees with a plain backtracking matcher written from the OSC rules,
//    whenever that one finishes within its step budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/osc/OSCPattern.h"
#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace {

using nv::TOSCBundle;
using nv::TOSCMessage;
using nv::TOSCPacket;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Backtracking matcher: "*" tries the shortest run first, braces their alternatives in order.
class ReferenceMatcher {
  public:
    bool finished = true;

    bool Match(std::string_view p, std::string_view t) {
        if (++steps_ > 20000) {
            finished = false;
            return false;
        }
        if (p.empty()) return t.empty();
        switch (p[0]) {
            case '*':
                for (std::size_t k = 0; k <= t.size(); ++k)
                    if (Match(p.substr(1), t.substr(k))) return true;
                return false;
            case '?':
                return !t.empty() && Match(p.substr(1), t.substr(1));
            case '[': {
                const std::size_t close = p.find(']', 1);
                if (close == std::string_view::npos || t.empty()) return false;
                std::string_view body = p.substr(1, close - 1);
                bool invert = false;
                if (!body.empty() && body[0] == '!') {
                    invert = true;
                    body.remove_prefix(1);
                }
                const auto c = static_cast<unsigned char>(t[0]);
                bool in = false;
                for (std::size_t i = 0; i < body.size();) {
                    if (i + 2 < body.size() && body[i + 1] == '-') {
                        auto lo = static_cast<unsigned char>(body[i]);
                        auto hi = static_cast<unsigned char>(body[i + 2]);
                        if (lo > hi) std::swap(lo, hi);
                        in = in || (c >= lo && c <= hi);
                        i += 3;
                    } else {
                        in = in || c == static_cast<unsigned char>(body[i]);
                        ++i;
                    }
                }
                return in != invert && Match(p.substr(close + 1), t.substr(1));
            }
            case '{': {
                const std::size_t close = p.find('}', 1);
                if (close == std::string_view::npos) return false;
                std::string_view list = p.substr(1, close - 1);
                while (true) {
                    const std::size_t comma = list.find(',');
                    const std::string_view alt = list.substr(0, comma);
                    if (t.substr(0, alt.size()) == alt && Match(p.substr(close + 1), t.substr(alt.size())))
                        return true;
                    if (comma == std::string_view::npos) return false;
                    list.remove_prefix(comma + 1);
                }
            }
            default:
                return !t.empty() && t[0] == p[0] && Match(p.substr(1), t.substr(1));
        }
    }

  private:
    long steps_ = 0;
};

void CompareMatchers(std::string_view pattern, std::string_view address) {
    if (pattern.size() > 512 || address.size() > 512) return;
    const bool fast = nv::OSCPatternMatches(pattern, address);
    ReferenceMatcher reference;
    const bool slow = reference.Match(pattern, address);
    if (reference.finished) Check(fast == slow);
}

void CollectMessages(TOSCPacket& packet, std::vector<TOSCMessage*>& out) {
    if (packet.IsBundle()) {
        for (const auto& child : static_cast<TOSCBundle&>(packet).Packets())
            CollectMessages(*child, out);
    } else {
        out.push_back(static_cast<TOSCMessage*>(&packet));
    }
}

// Decodes every message and reads every argument; true when all decoded.
bool DecodeAll(TOSCPacket& packet) {
    std::vector<TOSCMessage*> messages;
    CollectMessages(packet, messages);
    bool all = true;
    for (TOSCMessage* m : messages) {
        const bool ok = m->Decode();
        Check(m->IsDecoded());
        all = all && ok;
        for (std::size_t i = 0; i < m->ArgumentCount(); ++i) {
            const auto& arg = m->GetArgument(i);
            if (arg.size() == 4) {
                (void)m->GetArgumentAsInt(i);
                (void)m->GetArgumentAsFloat(i);
            }
        }
        std::size_t letters = 0;
        while (m->GetTypeTag(letters))
            ++letters;
        Check(letters + 1 == m->TypeTags().size());
    }
    return all;
}

const std::string_view kAddresses[] = {"/nvsound", "/nvsound/play", "/nvsound/stopall", "/x/d", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    // The input as a pattern and an address, split at the first NUL.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        const std::string_view rest = text.substr(nul + 1);
        CompareMatchers(text.substr(0, nul), rest.substr(0, rest.find('\0')));
    }

    auto packet = TOSCPacket::Unpack(input);
    if (!packet) return 0;

    std::vector<TOSCMessage*> messages;
    CollectMessages(*packet, messages);
    for (TOSCMessage* m : messages) {
        for (std::string_view address : kAddresses)
            CompareMatchers(m->Address(), address);
        // An address free of pattern characters matches itself.
        if (m->Address().find_first_of("*?[{") == std::string::npos)
            Check(nv::OSCPatternMatches(m->Address(), m->Address()));
    }

    // Matched once, then not again until Unmatch.
    for (std::string_view address : kAddresses) {
        std::size_t hits = 0;
        while (packet->MatchAddress(address)) {
            ++hits;
            Check(hits <= messages.size());
        }
        packet->Unmatch();
        std::size_t again = 0;
        while (packet->MatchAddress(address))
            ++again;
        Check(again == hits);
        packet->Unmatch();
    }

    const std::vector<std::uint8_t> undecoded = packet->ToOSCBytes();
    Check(undecoded == std::vector<std::uint8_t>(input.begin(), input.end()));

    if (!DecodeAll(*packet)) return 0;
    const std::vector<std::uint8_t> first = packet->ToOSCBytes();
    auto again = TOSCPacket::Unpack(first);
    Check(again != nullptr);
    Check(DecodeAll(*again));
    Check(again->ToOSCBytes() == first);
    return 0;
}
