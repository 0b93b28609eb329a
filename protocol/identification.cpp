#include "protocol/identification.h"

#include <charconv>

#include "platform/text.h"

namespace bx {

bool kindReplyMatches(std::string_view bytes) {
  static constexpr std::string_view kExpected("OK BX340CS\r", 11);
  return bytes.size() >= kExpected.size() && bytes.substr(0, kExpected.size()) == kExpected;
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
  // Not text, empty, or of control and format characters only: no fields.
  if (!isWellFormedUtf8(text)) return result;
  const std::string cleaned = withoutControls(text);
  if (cleaned.empty()) return result;
  const auto fields = splitAtBlanks(cleaned);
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
  if (!isWellFormedUtf8(text)) return result;
  const auto fields = splitAtBlanks(text);
  if (fields.size() != 5 || fields[0] != "OK") return result;
  result.accepted = true;
  result.serialNumber = fields[3];
  return result;
}

}  // namespace bx
