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
    lookup = g_lookup;
  }
  if (lookup) {
    std::string text = lookup(key);
    if (!text.empty()) return text;
  }
  return key;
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
