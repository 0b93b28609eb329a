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

void setLocalizer(std::function<std::string(const std::string&)> lookup) {
  std::lock_guard lock(g_mutex);
  g_lookup = std::move(lookup);
}

}  // namespace bx
