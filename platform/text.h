#pragma once
// Small text rules shared by the protocol, the lists and the front ends.
// Each name says its rule; device text reaches them as plain bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx {

// Splits at every character of `separators`; empty pieces are kept, so "a--b"
// gives three pieces and "" gives one.
std::vector<std::string> SplitAtAny(std::string_view text, std::string_view separators);

// Splits at every single blank (' '): two blanks in a row make an empty
// piece, and there is always at least one piece.
std::vector<std::string> splitAtBlanks(std::string_view text);

// Leading blanks skipped, then an optional sign and the decimal digits up to
// the first other character; no digits: 0. Saturates at the 32-bit limits,
// so a long run of digits cannot overflow.
int leadingDecimal(std::string_view text);

// The leading run of digits 0-9 only (no blank, no sign); no digits: 0. A
// value past `cap` stops at cap + 1, so it compares as too large.
int leadingDigits(std::string_view text, int cap);

// Signed 32-bit arithmetic with wrap-around, as the instrument computes:
// sums and products in 64 bits, wrapped once at the end.
int wrap32(int64_t value);

}  // namespace bx
