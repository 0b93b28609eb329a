#pragma once
// The window's English search range items, so that a range chosen in a test
// means a span of time; every other key localises to "".
#include <string>

#include "platform/localized.h"

namespace bx::test {

class EnglishRangeItems {
 public:
  EnglishRangeItems() {
    setLocalizer([](const std::string& key) -> std::string {
      static const char* const items[] = {"1 month", "3 months", "6 months", "1 year", "2 years", "5 years"};
      const std::string prefix = "comboBox_index_search_range";
      if (key.rfind(prefix, 0) == 0 && key.size() == prefix.size() + 1) return items[key.back() - '0'];
      return "";
    });
  }
  ~EnglishRangeItems() { setLocalizer(nullptr); }
  EnglishRangeItems(const EnglishRangeItems&) = delete;
  EnglishRangeItems& operator=(const EnglishRangeItems&) = delete;
};

}  // namespace bx::test
