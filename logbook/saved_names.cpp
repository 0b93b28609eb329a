/*
 * Joins stamps with the clip and dive suffixes, splits them off again, and turns a flag word into
 * a text id. The public name functions are the two helpers with a suffix filled in.
 */
#include "logbook/saved_names.h"

namespace bx {
namespace {

std::string withSuffix(std::string_view stamp, std::string_view suffix) {
  std::string name(stamp);
  name += suffix;
  return name;
}

std::optional<std::string_view> stampOf(std::string_view fileName, std::string_view suffix) {
  if (!fileName.ends_with(suffix)) return std::nullopt;
  // The view points into the caller's fileName and must not outlive it. A name that is only the
  // suffix gives an empty stamp, not nullopt.
  return fileName.substr(0, fileName.size() - suffix.size());
}

}  // namespace

std::string ClipFileName(std::string_view stamp) { return withSuffix(stamp, kClipFileSuffix); }
std::string DiveFileName(std::string_view stamp) { return withSuffix(stamp, kDiveFileSuffix); }
std::optional<std::string_view> ClipStampOf(std::string_view fileName) { return stampOf(fileName, kClipFileSuffix); }
std::optional<std::string_view> DiveStampOf(std::string_view fileName) { return stampOf(fileName, kDiveFileSuffix); }

std::string DiveWarningTextId(const FlagWord& word) {
  std::string id = "dive_warning_";
  for (char ch : word.word) id += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  return id;
}

}  // namespace bx
