#pragma once
// Decimal text of values kept as whole units of 10^-decimals (centimetres,
// tenths of a degree), with no locale and no floating point involved.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bx {

// Every decimal written: 150, 2 -> "1.50"; -5, 1 -> "-0.5".
void AppendScaledFixed(std::string& out, int64_t units, int decimals);
// Trailing zeros dropped: 150, 2 -> "1.5"; 200, 2 -> "2"; 0 -> "0".
void AppendScaledShortest(std::string& out, int64_t units, int decimals);
// Room for the longest text of either, for the few decimals used here: a
// sign, 20 digits, a point and a padded fraction.
inline constexpr size_t kScaledNumberMaxChars = 24;
// As AppendScaledShortest, into a buffer with kScaledNumberMaxChars of room
// at `at`; returns the end of the text.
char* WriteScaledShortest(char* at, int64_t units, int decimals);
// Two digits with a leading zero: 5 -> "05" (for 0..99).
void AppendTwoDigits(std::string& out, int value);

}  // namespace bx
