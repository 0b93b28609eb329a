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

// ---- digits ------------------------------------------------------------
// '0'-'9' only: no locale, no other script's digits.
inline bool isDecimalDigit(char ch) { return ch >= '0' && ch <= '9'; }
// 0-15 for '0'-'9', 'a'-'f', 'A'-'F'; -1 for anything else.
int hexDigitValue(char ch);

// ---- UTF-8 -------------------------------------------------------------
// The length of the well-formed UTF-8 sequence that starts at text[at], or
// 0: overlong forms, surrogates, values past U+10FFFF and cut-off
// sequences are not UTF-8. A byte below 0x80 is a sequence of 1.
size_t utf8SequenceLength(std::string_view text, size_t at);
// The code point of the sequence of `length` bytes at text[at] (as
// utf8SequenceLength gave it).
uint32_t utf8CodePoint(std::string_view text, size_t at, size_t length);
bool isWellFormedUtf8(std::string_view text);

// ---- text from outside, shown as text ----------------------------------
// Characters that act instead of showing: the controls (C0, DEL, C1) and
// the invisible format characters that reorder or hide the text around
// them (Unicode category Cf: the bidirectional embeddings, overrides and
// isolates U+202A-U+202E and U+2066-U+2069, the zero-width characters
// U+200B-U+200F, U+FEFF, ...), with the line and paragraph separators
// U+2028 and U+2029.
bool isControlCharacter(uint32_t codePoint);
bool isFormatCharacter(uint32_t codePoint);

// For a terminal or the journal: "\n", "\r", "\t" by name, the other C0
// controls, DEL and the C1 controls (U+0080..U+009F, and raw bytes
// 0x80..0x9F outside a valid UTF-8 sequence) as "\xHH" per byte, format
// characters as "\u{HHHH}". Other text, valid or not, passes unchanged.
std::string escapeControl(const std::string& text);
// For a label or a tooltip: controls and format characters dropped, all
// else kept as it came.
std::string withoutControls(std::string_view text);

}  // namespace bx
