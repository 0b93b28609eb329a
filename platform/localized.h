#pragma once
// Localised texts by key. The front ends install a lookup backed by the
// translation tables; without one (core tests) the key is its own text.
#include <functional>
#include <string>

namespace bx {

std::string localized(const std::string& key);
// Installs the lookup; it returns "" for a key it does not know, and the key
// itself is then shown.
void setLocalizer(std::function<std::string(const std::string&)> lookup);

}  // namespace bx
