// The saved-file names and the flag words, as every writer and reader of
// them sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/dive_view_model.h"
#include "logbook/saved_names.h"

namespace bx {
namespace {

TEST(SavedNames, ANameGivesBackItsStampAndOnlyForItsOwnSuffix) {
  EXPECT_EQ(ClipFileName("2023-05-15_05-42_2"), "2023-05-15_05-42_2_voice.wav");
  EXPECT_EQ(DiveFileName("2023-05-15_05-30_42"), "2023-05-15_05-30_42_profile.csv");
  const struct {
    const char* name;
    std::optional<std::string_view> clip;
    std::optional<std::string_view> dive;
  } cases[] = {
      {"2023-05-15_05-42_2_voice.wav", "2023-05-15_05-42_2", std::nullopt},
      {"2023-05-15_05-30_42_profile.csv", std::nullopt, "2023-05-15_05-30_42"},
      {"2023-05-15_05-42_2_voice.wav.part", std::nullopt, std::nullopt},
      {"_voice.wav", "", std::nullopt},  // the stamp is the caller's to check
      {"2023-05-15_05-42_2.wav", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipStampOf(c.name), c.clip) << c.name;
    EXPECT_EQ(DiveStampOf(c.name), c.dive) << c.name;
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The window shows each warning under an id made from its word: every such
// id must be one both translations hold, and bit 6 is none of them.
TEST(FlagWords, EveryDiveWarningHasATranslatedTextAndBitSixNone) {
  const auto translations = std::filesystem::path(__FILE__).parent_path() / "../../translations";
  for (const char* file : {"bnthvxdl_en.ts", "bnthvxdl_ja.ts"}) {
    const std::string ts = readFile(translations / file);
    ASSERT_FALSE(ts.empty()) << file;
    for (const auto& word : kDiveWarningWords) {
      EXPECT_NE(ts.find("<message id=\"" + DiveWarningTextId(word) + "\">"), std::string::npos)
          << file << " " << word.word;
    }
  }
  EXPECT_EQ(kReportedWarningMask, 0xBF);
  EXPECT_TRUE(warningTextIds(0x40).empty());
  EXPECT_EQ(warningTextIds(0x85), (std::vector<std::string>{"dive_warning_slow", "dive_warning_deco_depth",
                                                            "dive_warning_out_of_range"}));
}

}  // namespace
}  // namespace bx
