#include "platform/localized.h"

#include <mutex>

namespace bx {
namespace {
std::mutex g_mutex;
std::function<std::string(const std::string&)> g_lookup;
}  // namespace

std::string localized(const std::string& key) {
  std::function<std::string(const std::string&)> lookup;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the call runs outside the lock: a lookup may then call back into these
    // functions without a deadlock, and a replacement does not disturb a call in progress.
    lookup = g_lookup;
  }
  if (lookup) {
    std::string text = lookup(key);
    if (!text.empty()) return text;
  }
  return key;
}

std::string localized(const std::string& key, const std::vector<std::string>& arguments) {
  return withArguments(localized(key), arguments);
}

std::string withArguments(const std::string& text, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '%' && next >= '1' && next <= '9' && static_cast<size_t>(next - '1') < arguments.size()) {
      out += arguments[static_cast<size_t>(next - '1')];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string localizedWith(const std::string& key, const std::string& argument) {
  std::string text = localized(key);
  const auto at = text.find("%1");
  if (at == std::string::npos) return text + ": " + argument;
  return text.replace(at, 2, argument);
}

void setLocalizer(std::function<std::string(const std::string&)> lookup) {
  std::lock_guard lock(g_mutex);
  g_lookup = std::move(lookup);
}

}  // namespace bx
