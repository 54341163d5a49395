/*
 * Matches an OSC address pattern against an address in one pass over the pattern. It keeps, in
 * reach, every address prefix length that the pattern read so far can match. Each pattern token
 * builds the next set in next, and the two are swapped. first skips positions below the lowest
 * reachable one and ends the match early when none is reachable. ParseBracket turns a [...] body
 * into a 256-bit character set.
 */
#include "remote/osc/OSCPattern.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <vector>

namespace nv {
namespace {

using CharSet = std::bitset<256>;

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// A range needs a character on both sides of "-", so a leading or trailing "-" is set as itself. A
// reversed range such as "z-a" is swapped into "a-z". The "!" inversion applies after the whole
// set is built, so "[!]" matches any character.
CharSet ParseBracket(std::string_view body) {
    CharSet set;
    bool invert = false;
    if (!body.empty() && body.front() == '!') {
        invert = true;
        body.remove_prefix(1);
    }
    for (std::size_t i = 0; i < body.size();) {
        if (i + 2 < body.size() && body[i + 1] == '-') {
            unsigned char lo = Byte(body[i]);
            unsigned char hi = Byte(body[i + 2]);
            if (lo > hi) std::swap(lo, hi);
            for (unsigned c = lo; c <= hi; ++c)
                set.set(c);
            i += 3;
        } else {
            set.set(Byte(body[i]));
            ++i;
        }
    }
    return invert ? ~set : set;
}

}  // namespace

bool OSCPatternMatches(std::string_view pattern, std::string_view address) {
    const std::size_t n = address.size();
    // reach[t]: the pattern read so far can match the first t characters of the address.
    std::vector<char> reach(n + 1, 0);
    std::vector<char> next(n + 1, 0);
    reach[0] = 1;
    std::size_t first = 0;  // lowest t with reach[t], n + 1 when none

    std::size_t p = 0;
    while (p < pattern.size()) {
        if (first > n) return false;
        std::fill(next.begin(), next.end(), 0);
        const char c = pattern[p];
        if (c == '*') {
            // "*" matches any run, including none, so every length from first up to n becomes
            // reachable.
            std::fill(next.begin() + static_cast<std::ptrdiff_t>(first), next.end(), 1);
            ++p;
        } else if (c == '[') {
            // The body runs to the first "]" after the "[", so "[]" is an empty set that matches
            // nothing.
            const std::size_t close = pattern.find(']', p + 1);
            if (close == std::string_view::npos) return false;
            const CharSet set = ParseBracket(pattern.substr(p + 1, close - p - 1));
            for (std::size_t t = first; t < n; ++t)
                if (reach[t] && set.test(Byte(address[t]))) next[t + 1] = 1;
            p = close + 1;
        } else if (c == '{') {
            const std::size_t close = pattern.find('}', p + 1);
            if (close == std::string_view::npos) return false;
            std::string_view list = pattern.substr(p + 1, close - p - 1);
            while (true) {
                const std::size_t comma = list.find(',');
                const std::string_view alt = list.substr(0, comma);
                // Each alternative advances by its own length. An empty alternative, as in "{a,}",
                // keeps t itself reachable.
                for (std::size_t t = first; t + alt.size() <= n; ++t)
                    if (reach[t] && address.substr(t, alt.size()) == alt) next[t + alt.size()] = 1;
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
            p = close + 1;
        } else {
            for (std::size_t t = first; t < n; ++t)
                if (reach[t] && (c == '?' || address[t] == c)) next[t + 1] = 1;
            ++p;
        }
        reach.swap(next);
        // When no length is reachable, find returns the end, so first becomes n + 1 and the next
        // token returns false.
        first = static_cast<std::size_t>(std::find(reach.begin(), reach.end(), 1) - reach.begin());
    }
    // The whole pattern is consumed here, and the match holds only when the full address length is
    // reachable.
    return reach[n] != 0;
}

}  // namespace nv
