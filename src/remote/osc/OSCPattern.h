#pragma once
// OSC 1.0 address pattern matching. The pattern is a received message's address, the address the
// text the program listens for:
//   ?        any one character
//   *        any run of characters, including none (and including "/")
//   [abc]    one character of the set; "a-z" inside is an inclusive range, a leading "!" inverts
//            the set; "-" first or last stands for itself
//   {go,stop} any one of the comma-separated alternatives, taken literally
//   anything else matches itself; the match needs both texts to end together.
// A "[" or "{" without its closing partner makes the pattern match nothing.
//
// The match runs in time proportional to pattern length times address length, whatever the
// pattern holds (no backtracking), and uses memory proportional to the address length, so a hostile
// pattern can neither stall the caller nor exhaust its stack.
//
// Threads: a pure function.
#include <string_view>

namespace nv {

bool OSCPatternMatches(std::string_view pattern, std::string_view address);

}  // namespace nv
