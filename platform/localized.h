#pragma once
// Localised texts by key. The front ends install a lookup backed by the
// translation tables; without one (core tests) the key is its own text.
#include <functional>
#include <string>
#include <vector>

namespace bx {

std::string localized(const std::string& key);
// The text with %1, %2, ... replaced by the arguments in one pass (an
// argument that holds "%2" stays as it is).
std::string localized(const std::string& key, const std::vector<std::string>& arguments);
// The same replacement in a text of one's own.
std::string withArguments(const std::string& text, const std::vector<std::string>& arguments);
// The text of key with its "%1" replaced by argument. A text without "%1"
// (a key without a translation) is followed by ": " and the argument, so
// that the argument is never lost.
std::string localizedWith(const std::string& key, const std::string& argument);
// Installs the lookup; it returns "" for a key it does not know, and the key
// itself is then shown.
void setLocalizer(std::function<std::string(const std::string&)> lookup);

}  // namespace bx
