#include "protocol/identification.h"

#include <charconv>
#include <cstring>

#include "platform/text.h"

namespace bx {

bool kindReplyMatches(std::string_view bytes) {
  static constexpr std::string_view kExpected("OK BX340CS\r", 11);
  return bytes.size() >= kExpected.size() && bytes.substr(0, kExpected.size()) == kExpected;
}

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> removeControlCharacters(std::string_view text) {
  if (!isValidUtf8(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

double firmwareVersion(std::string_view field) {
  std::string kept;
  for (char c : field) {
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  }
  double value = 0.0;
  // from_chars reads the leading number and stops at a second '.', as the
  // firmware's "1.2.0" must read as 1.2; it ignores the process locale.
  const auto result = std::from_chars(kept.data(), kept.data() + kept.size(), value);
  if (result.ec != std::errc()) return 0.0;
  return value;
}

DetailResult parseDetailReply(std::string_view text) {
  DetailResult result;
  const auto cleaned = removeControlCharacters(text);
  // An empty reply, or one of control characters only, has no fields at all.
  if (!cleaned || cleaned->empty()) return result;
  const auto fields = splitAtBlanks(*cleaned);
  result.fieldCount = static_cast<long>(fields.size());
  if (fields[0] != "OK" || (fields.size() != 6 && fields.size() != 7)) return result;
  result.accepted = true;
  // The instrument's two reply forms put the shown fields in different places.
  const int order6[5] = {1, 4, 2, 3, 5};
  const int order7[5] = {1, 5, 2, 4, 6};
  const int* order = fields.size() == 6 ? order6 : order7;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) result.versionLabel += ' ';
    result.versionLabel += fields[static_cast<size_t>(order[k])];
  }
  result.version = firmwareVersion(fields[1]);
  result.ackMode = result.version >= 1.175;
  return result;
}

GserResult parseGserReply(std::string_view text) {
  GserResult result;
  if (!isValidUtf8(text)) return result;
  const auto fields = splitAtBlanks(text);
  if (fields.size() != 5 || fields[0] != "OK") return result;
  result.accepted = true;
  result.serialNumber = fields[3];
  return result;
}

}  // namespace bx
