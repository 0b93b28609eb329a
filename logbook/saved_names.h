#pragma once
// The names we save clips and dives under, and the flag words the dive files
// spell their bits with: one place for both, so that the writer, the
// readers, the lists and the export cannot drift apart.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bx {

// A saved clip: "20YY-MM-DD_HH-MM_<minutes>" and this suffix.
inline constexpr std::string_view kClipFileSuffix = "_voice.wav";
// A saved dive: "yyyy-MM-dd_HH-mm_<dive time>" and this suffix.
inline constexpr std::string_view kDiveFileSuffix = "_profile.csv";

// The stamp ("2023-05-15_05-42_2") and its suffix; the stamp is checked by
// whoever makes it.
std::string ClipFileName(std::string_view stamp);
std::string DiveFileName(std::string_view stamp);
// The stamp of a name with that suffix, nullopt for any other name. The
// stamp itself is not checked.
std::optional<std::string_view> ClipStampOf(std::string_view fileName);
std::optional<std::string_view> DiveStampOf(std::string_view fileName);

// ---- flag words ----------------------------------------------------------
struct FlagWord {
  std::uint8_t mask;
  std::string_view word;
};

// The dive's warning byte (bit 6 is tested nowhere), its information byte
// (bits 2 to 5 only) and a record's warning byte, in the order the files
// list them.
inline constexpr std::array<FlagWord, 7> kDiveWarningWords{{{0x01, "SLOW"},
                                                            {0x02, "DECO"},
                                                            {0x04, "DECO_DEPTH"},
                                                            {0x08, "PO2"},
                                                            {0x10, "O2"},
                                                            {0x20, "MAX_DEPTH"},
                                                            {0x80, "OUT_OF_RANGE"}}};
inline constexpr std::array<FlagWord, 4> kDiveInformationWords{
    {{0x04, "SENSOR_ERROR"}, {0x08, "BATTERY_LOW"}, {0x10, "TEMPERATURE_ERROR"}, {0x20, "DEVICE_ERROR"}}};
inline constexpr std::array<FlagWord, 7> kRecordWarningWords{
    {{0x01, "SLOW"}, {0x02, "DECO"}, {0x04, "DEPTH"}, {0x08, "PO2"}, {0x10, "O2"}, {0x20, "DALM"}, {0x80, "OUT"}}};

// The bits of a warning byte that carry a warning (all but bit 6).
inline constexpr std::uint8_t kReportedWarningMask = [] {
  std::uint8_t mask = 0;
  for (const auto& w : kDiveWarningWords) mask = static_cast<std::uint8_t>(mask | w.mask);
  return mask;
}();

// The id of the text a window shows for a dive warning word:
// "dive_warning_" and the word in lower case ("dive_warning_deco_depth").
std::string DiveWarningTextId(const FlagWord& word);

}  // namespace bx
