/*
 * Splits, parses and cleans byte strings by fixed rules that ignore the locale. The UTF-8 part is
 * layered: utf8SequenceLength validates the sequence at an offset, utf8CodePoint decodes it using
 * that length, and escapeControl and withoutControls walk a text with the pair, classify each code
 * point and advance by its length. Where the length is 0 they judge the single byte and advance by
 * one. No state is kept between calls.
 */
#include "platform/text.h"

#include <cstdio>
#include <limits>

namespace bx {

std::vector<std::string> SplitAtAny(std::string_view text, std::string_view separators) {
  // Starting with one empty piece is what keeps the result from ever being empty; a separator at
  // the end likewise leaves an empty last piece.
  std::vector<std::string> pieces(1);
  for (char ch : text) {
    if (separators.find(ch) != std::string_view::npos) {
      pieces.emplace_back();
    } else {
      pieces.back() += ch;
    }
  }
  return pieces;
}

std::vector<std::string> splitAtBlanks(std::string_view text) { return SplitAtAny(text, " "); }

int leadingDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The value is at most 2147483647 before each step, so ten times it plus a digit fits in 64
    // bits. Past the limit a negative number keeps one more, 2147483648, so that its negation is
    // exactly the lowest 32-bit value.
    if (value > std::numeric_limits<int32_t>::max()) {
      value = std::numeric_limits<int32_t>::max() + int64_t{negative};
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

int leadingDigits(std::string_view text, int cap) {
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    // The value is no larger than cap before this step, so cap * 10 + 9 must fit an int. With cap
    // 99, "1234" goes 1, 12, 123 and returns 100.
    value = value * 10 + (ch - '0');
    if (value > cap) return cap + 1;
  }
  return value;
}

// Going through uint32_t keeps the low 32 bits: 2147483648 becomes -2147483648.
int wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

int hexDigitValue(char ch) {
  if (isDecimalDigit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The caller must pass an offset below text.size(), since the lead byte is read unchecked.
size_t utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
  // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII; they end in
  // the 0 branch with stray continuation bytes and leads above 0xf4.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong below U+0800
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // overlong below U+10000
    if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a cut-off
  // sequence.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
  }
  return length;
}

uint32_t utf8CodePoint(std::string_view text, size_t at, size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length <= 1) return lead;
  // The shift leaves just the lead's payload bits: mask 0x1f for two bytes, 0x0f for three, 0x07
  // for four. For C2 9F the lead gives 2, and 2 << 6 joined with 0x1f is U+009F.
  uint32_t value = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
  return value;
}

bool isWellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool isControlCharacter(uint32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

bool isFormatCharacter(uint32_t cp) {
  // Unicode's category Cf, and the two separators that break a line where
  // a label or a log line has none.
  struct Range {
    uint32_t first, last;
  };
  // Keep the ranges ascending and apart: the search gives up at the first range that starts above
  // cp, so an entry out of order could be missed.
  static constexpr Range kFormat[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const Range& r : kFormat) {
    if (cp < r.first) return false;  // sorted
    if (cp <= r.last) return true;
  }
  return false;
}

namespace {

void appendHex(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[c >> 4];
  out += hex[c & 0xf];
}

void appendCodePoint(std::string& out, uint32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u{%04x}", static_cast<unsigned>(cp));
  out += text;
}

}  // namespace

std::string escapeControl(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (isControlCharacter(c)) {
        appendHex(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      // Not text: a raw byte that a terminal might take as a C1 control is
      // escaped; other stray bytes cannot act and are kept as they came.
      if (c <= 0x9f) {
        appendHex(out, c);
      } else {
        out += static_cast<char>(c);
      }
      // Only one byte is passed over, so a valid sequence right after a stray byte is still
      // recognised.
      ++i;
      continue;
    }
    const uint32_t cp = utf8CodePoint(text, i, length);
    if (isControlCharacter(cp)) {
      // U+0080..U+009F, C2 80..C2 9F: the 8-bit controls, CSI among them.
      for (size_t k = 0; k < length; ++k) appendHex(out, static_cast<unsigned char>(text[i + k]));
    } else if (isFormatCharacter(cp)) {
      appendCodePoint(out, cp);
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      // A raw byte a terminal could take as a C1 control goes too.
      if (static_cast<unsigned char>(text[i]) > 0x9f) out += text[i];
      ++i;
      continue;
    }
    const uint32_t cp = utf8CodePoint(text, i, length);
    // A dropped character goes with all its bytes: "A", U+200B (E2 80 8B), "B" becomes "AB".
    if (!isControlCharacter(cp) && !isFormatCharacter(cp)) out.append(text, i, length);
    i += length;
  }
  return out;
}

}  // namespace bx
