#pragma once
// The identification replies: pure parsing, so the rules can be tested on
// byte fixtures; the controller applies the outcome.
#include <string>
#include <string_view>
#include <vector>

namespace bx {

// True when the first 11 bytes are "OK BX340CS\r".
bool kindReplyMatches(std::string_view bytes);

struct DetailResult {
  bool accepted = false;
  long fieldCount = 0;       // 0 when the reply was not text
  std::string versionLabel;  // "%@ %@ %@ %@ %@"
  double version = 0.0;
  bool ackMode = false;      // version >= 1.175
};
DetailResult parseDetailReply(std::string_view text);

// The leading decimal number of the characters of field that are in
// "0123456789."; 0.0 when there is none.
double firmwareVersion(std::string_view field);

struct GserResult {
  bool accepted = false;
  std::string serialNumber;  // field 3
};
GserResult parseGserReply(std::string_view text);

}  // namespace bx
