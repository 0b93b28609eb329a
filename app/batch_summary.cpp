/*
 * Words a batch from its position or its report's counts. The window's summary grows line by line:
 * first how the batch ended if it was cut short, then the counts of each list that had items, then
 * one line per failure. The summary for scripts is put together without localized() and keeps one
 * shape whatever the counts.
 */
#include "app/batch_summary.h"

#include "platform/localized.h"
#include "platform/localized_reason.h"

namespace bx {
namespace {

// A reason is shown on one line of the summary.
std::string oneLine(const std::string& text) {
  std::string out;
  // A run of blanks is only remembered, then written as one space before the next character, so
  // blanks at either end vanish: " no\r\n reply " becomes "no reply".
  bool blank = false;
  for (const char ch : text) {
    const bool space = ch == '\r' || ch == '\n' || ch == '\t' || ch == ' ';
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += ch;
  }
  return out;
}

}  // namespace

std::string batchProgressText(TableId table, int position, int total) {
  return localized(table == TableId::Voice ? "batch_progress_clip" : "batch_progress_dive",
                   {std::to_string(position), std::to_string(total)});
}

std::string batchSummaryText(const BatchReport& report) {
  // Tested before the end reason, so an empty batch that lost its link still reads as nothing new.
  if (report.items() == 0) return localized("batch_nothing_new");
  std::string text;
  auto line = [&text](const std::string& part) {
    if (!text.empty()) text += "\n";
    text += part;
  };
  if (report.end == BatchReport::Stopped) line(localized("batch_summary_stopped"));
  if (report.end == BatchReport::LinkLost) line(localized("batch_summary_link_lost"));
  for (const TableId table : {TableId::Voice, TableId::Log}) {
    if (report.savedCount(table) + report.failedCount(table) + report.notRunCount(table) == 0) continue;
    line(localized(table == TableId::Voice ? "batch_summary_clips" : "batch_summary_dives",
                   {std::to_string(report.savedCount(table)), std::to_string(report.failedCount(table))}));
    if (report.notRunCount(table) > 0) {
      line(localized("batch_summary_not_run", {std::to_string(report.notRunCount(table))}));
    }
  }
  for (const auto& failure : report.failures) {
    // The reason in the user's language, as the lines around it.
    line(localized("batch_summary_failure", {oneLine(failure.item.text), oneLine(localizedReason(failure.reason))}));
  }
  return text;
}

std::string batchSummaryLine(const BatchReport& report) {
  auto part = [&report](const char* name, TableId table) {
    // With 2 failed and 3 not run this prints "5 failed".
    return std::string(name) + " " + std::to_string(report.savedCount(table)) + " saved, " +
           std::to_string(report.failedCount(table) + report.notRunCount(table)) + " failed";
  };
  return part("voice", TableId::Voice) + "; " + part("log", TableId::Log);
}

}  // namespace bx
