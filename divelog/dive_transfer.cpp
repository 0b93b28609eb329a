#include "divelog/dive_transfer.h"

#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "platform/localized.h"
#include "platform/path.h"
#include "platform/save_failure.h"

namespace bx {

DiveSaved saveDiveBlock(const std::vector<uint8_t>& block, const std::string& logFolder) {
  const std::string baseName = DiveLogBaseName(block);
  DiveSaved result;
  result.path = logFolder + "/" + DiveLogCsvFileName(block);
  std::string reason;
  result.saved = DiveLogCsvSave(&block, result.path, &reason);
  // A file that could not be written is reported as such, never as done,
  // with what the operating system said when it said something.
  result.message = !result.saved && !reason.empty()
                       ? saveFailureMessage(reason, FolderOf(result.path)) + baseName
                       : baseName + "\r\n" + localized(result.saved ? "download_complete" : "save_fail");
  return result;
}

}  // namespace bx
