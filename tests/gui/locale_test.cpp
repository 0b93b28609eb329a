// The texts come from the translation tables, by id, in the user's language.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QXmlStreamReader>
#include <QFile>
#include <set>

#include "app/batch_summary.h"
#include "app/search_range.h"
#include "desktop/dive_pane.h"
#include "logbook/dive_csv_reader.h"
#include "gui_harness.h"
#include "platform/localized.h"
#include "platform/localized_reason.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

// Every key the application looks up; each must be in both tables.
const char* const kKeys[] = {
    "button_reconnect", "Disconnect", "label_poweron_message", "open_serial_port", "initial_error",
    "label_recorded_voice", "button_download_voice", "label_dive_log", "button_download_log",
    "label_index_search_range", "comboBox_index_search_range0", "comboBox_index_search_range1",
    "comboBox_index_search_range2", "comboBox_index_search_range3", "comboBox_index_search_range4",
    "comboBox_index_search_range5", "target_model_error", "download_complete", "recive_fail", "retry_recive_fail",
    "save_fail", "save_fail_reason", "voice_retry_status", "benthovox_already_exist", "Could not save changes while quitting. Quit anyway?",
    "Quitting now will lose any changes you have made since the last successful save", "Quit anyway", "Cancel",
    "menu_file", "menu_save", "menu_quit", "menu_instrument", "menu_plug_simulator", "menu_unplug_simulator",
    "menu_help", "menu_about", "about_title", "about_description", "about_instrument", "about_model", "about_firmware",
    "about_serial", "about_no_instrument", "accessible_progress", "accessible_picture"};

class LocaleTest : public ::testing::Test {
 protected:
  void TearDown() override { installTranslations("en"); }
};

std::set<std::string> idsIn(const char* tsFile) {
  std::set<std::string> ids;
  QFile file(QString::fromLatin1(BX_SOURCE_DIR "/translations/") + QString::fromLatin1(tsFile));
  if (!file.open(QIODevice::ReadOnly)) return ids;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("message"))
      ids.insert(xml.attributes().value(QLatin1String("id")).toString().toStdString());
  }
  return ids;
}

TEST_F(LocaleTest, both_tables_hold_every_key_and_unknown_keys_fall_back_to_themselves) {
  const std::set<std::string> english = idsIn("bnthvxdl_en.ts");
  EXPECT_EQ(idsIn("bnthvxdl_ja.ts"), english);
  for (const char* key : kKeys) EXPECT_TRUE(english.count(key)) << key;

  installTranslations("ja");
  EXPECT_EQ(installedLanguage(), "ja");
  for (const char* key : kKeys) EXPECT_NE(localized(key), key) << key;  // every one translated
  EXPECT_EQ(localized("no_such_key"), "no_such_key");
  installTranslations("en");
  EXPECT_EQ(installedLanguage(), "en");
  EXPECT_EQ(localized("Disconnect"), "Disconnected");
  EXPECT_EQ(localized("no_such_key"), "no_such_key");
  installTranslations("de");  // no German table: English
  EXPECT_EQ(installedLanguage(), "en");
}

TEST_F(LocaleTest, search_range_items_read_as_count_blank_unit_in_both_languages) {
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    installTranslations(language);
    // 15 March 2025: the months count back from March, the years from 2025
    // but never below 2022.
    const int expected[] = {20250215, 20241215, 20240915, 20240315, 20230315, 20220101};
    for (int i = 0; i < 6; ++i) {
      const std::string item = localized("comboBox_index_search_range" + std::to_string(i));
      EXPECT_EQ(SearchDateFor(item, 2025, 3, 15), expected[i]) << item;
    }
  }
  installTranslations("ja");
  EXPECT_EQ(localized("comboBox_index_search_range0"), "1 か月");
  EXPECT_EQ(localized("comboBox_index_search_range5"), "5 年");
}

TEST_F(LocaleTest, japanese_window_shows_the_japanese_texts) {
  installTranslations("ja");
  AppHarness h(AppHarness::unlimited(), /*plugAfterStart=*/false);
  ASSERT_TRUE(h.launch());
  QtWindow& w = h.window();
  EXPECT_EQ(control<QPushButton>(w, "button_reconnect")->text(), QStringLiteral("再接続(&R)"));
  EXPECT_EQ(text(w, "label_com_number"), "未接続");
  EXPECT_EQ(control<QComboBox>(w, "comboBox_index_search_range")->itemText(0), QStringLiteral("1 か月"));
  EXPECT_EQ(control<QComboBox>(w, "comboBox_index_search_range")->itemText(3), QStringLiteral("1 年"));
  // "か月" counts months: the same search date as "1 month".
  const CivilDate today = TodayLocal();
  EXPECT_EQ(h.controller().engine().searchDate(),
            SearchDateFor("1 month", today.year, today.month, today.day));
}

// Reasons are made in English for the log and read in the user's language
// in a message; what the tables do not know stays as it came.
TEST_F(LocaleTest, reasons_read_in_the_users_language_with_the_errors_name_kept) {
  struct Case {
    const char* reason;
    const char* japanese;
  };
  const Case cases[] = {
      {"ENOSPC (No space left on device)", "ENOSPC (デバイスに空き領域がありません)"},
      {"create: EACCES (Permission denied)", "create: EACCES (アクセスが拒否されました)"},
      {"not a regular file (a FIFO)", "通常のファイルではありません（FIFO）"},
      {"cannot read x.csv: not a regular file (a directory)", "x.csv を読み込めません: 通常のファイルではありません（フォルダー）"},
      // Our own reasons, within a longer one and with an inner reason.
      {"file shrank", "ファイルが短くなりました"},
      {"/d/x.csv: line 12: max depth: \"1.234\" is not a number with at most 2 decimals",
       "/d/x.csv: 12 行目: max depth: \"1.234\" は小数点以下 2 桁までの数値ではありません"},
      {"line 3: the file ends here; expected an empty line", "3 行目: ファイルがここで終わっています。空行 が必要です"},
      {"cannot write /d/a.uddf: create: EACCES (Permission denied)",
       "/d/a.uddf に書き込めません: create: EACCES (アクセスが拒否されました)"},
      // An errno the tables leave out, a name without words, a word that
      // only starts with E: unchanged.
      {"ECHRNG (Channel number out of range)", "ECHRNG (Channel number out of range)"},
      {"ENOSPC", "ENOSPC"},
      {"EXIT (ENOSPC)", "EXIT (ENOSPC)"},
      {"the file shrank", "the file shrank"},
      {"", ""},
  };
  for (const Case& c : cases) {
    installTranslations("ja");
    EXPECT_EQ(localizedReason(c.reason), c.japanese) << c.reason;
    installTranslations("en");
    EXPECT_EQ(localizedReason(c.reason), c.reason);  // the English words are the system's own
  }
}

// The reader's own texts as the user meets them, in a dive pane or an
// export's message: whole in Japanese, the file's keys and text as they are.
TEST_F(LocaleTest, a_dive_file_that_does_not_read_says_why_in_the_users_language) {
  const std::string reason = ReadDiveCsvText("Date,2026-11-02\n").error;
  ASSERT_EQ(reason, "line 1: expected \"date,\", found \"Date,2026-11-02\"");
  installTranslations("ja");
  EXPECT_EQ(localizedReason(reason), "1 行目: \"date,\" が必要ですが、\"Date,2026-11-02\" でした");
  DiveViewModel unread;
  unread.unreadable = reason;
  DivePane pane;
  pane.setDive(unread);
  EXPECT_TRUE(control<QLabel>(pane, "dive_not_saved")->text().contains(QString::fromStdString(localizedReason(reason))))
      << control<QLabel>(pane, "dive_not_saved")->text().toStdString();
  // Every form in both tables: English as the log has it, Japanese apart.
  for (const ReasonForm& form : reasonForms()) {
    EXPECT_NE(localized(form.key), form.key) << form.key;
    EXPECT_NE(localized(form.key), form.english) << form.key;
  }
  installTranslations("en");
  for (const ReasonForm& form : reasonForms()) EXPECT_EQ(localized(form.key), form.english) << form.key;
}

// The summary of a batch gives each failure's reason in the summary's
// language.
TEST_F(LocaleTest, a_batch_summary_reads_its_reasons_in_the_users_language) {
  BatchReport report;
  report.failed[0] = 1;
  // Field by field: of a braced temporary, GCC 12 at -O2 warns that its
  // string may be used uninitialized.
  auto& failure = report.failures.emplace_back();
  failure.item.row = 3;
  failure.item.text = "2027/01/02 12:17 3min";
  failure.reason = "write: ENOSPC (No space left on device)";
  installTranslations("ja");
  const std::string summary = batchSummaryText(report);
  EXPECT_NE(summary.find("2027/01/02 12:17 3min：write: ENOSPC (デバイスに空き領域がありません)"), std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("No space"), std::string::npos) << summary;
}

// Run by ctest in a Japanese environment (LANG, LC_ALL, LANGUAGE).
TEST(SystemLocale, japanese_environment_gives_japanese_texts) {
  ASSERT_EQ(QLocale::system().language(), QLocale::Japanese) << "run with LANG=ja_JP.UTF-8";
  installTranslations();
  EXPECT_EQ(installedLanguage(), "ja");
  EXPECT_EQ(localized("button_download_voice"), "音声をダウンロード(&V)");
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
