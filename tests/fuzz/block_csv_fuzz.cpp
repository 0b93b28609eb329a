// One dive log block, whole or cut short, through the row text, the file
// name and the CSV writer. The CSV holds the summary lines and one row per
// profile record the block has room for, as many as the header counts.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "fuzz_support.h"

using namespace bx;

namespace {

size_t lineCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Lines before the first profile row: those of a block that counts none.
size_t summaryLines() {
  static const size_t lines = [] {
    const std::string path = fuzz::Scratch::instance().path() + "/summary.csv";
    const DiveLogBlock zeros(kDiveLogBlockSize, 0);
    fuzz::check(DiveLogCsvSave(&zeros, path), "the CSV of an empty dive");
    return lineCount(path);
  }();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkLogLines();
  fuzz::FuzzInput in(data, size);
  const size_t cut = in.byte() % 48;
  const auto pattern = in.rest();
  // The input repeated over the block: its tail lands on the header.
  DiveLogBlock block(kDiveLogBlockSize, 0);
  if (!pattern.empty()) {
    for (size_t i = 0; i < block.size(); ++i) block[block.size() - 1 - i] = pattern[i % pattern.size()];
  }
  block.resize(block.size() - cut);
  const size_t summary = summaryLines();
  fuzz::Scratch::instance().reset();

  if (block.size() == kDiveLogBlockSize) {
    fuzz::check(fuzz::csvFileName(DiveLogCsvFileName(block)), "CSV name outside its pattern: " + DiveLogCsvFileName(block));
    fuzz::check(fuzz::printable(DiveLogRowText(block)), "raw control character in a row");
  }
  const std::string path = fuzz::Scratch::instance().path() + "/dive.csv";
  const bool saved = DiveLogCsvSave(&block, path);
  constexpr size_t kSummaryEnd = kOtuOffset + 2;  // the last header field read by the summary
  constexpr size_t kLeadEnd = kProfileSizeOffset + 2;
  fuzz::check(saved == (block.size() >= kLeadEnd), "a CSV exactly when the lead fields are in the block");
  if (!saved) return 0;
  if (block.size() >= kSummaryEnd) {
    const size_t profileSize = static_cast<size_t>(NSData2ToInt(&block, kProfileSizeOffset));
    const size_t rows = std::min(profileSize, block.size() / kDiveLogRecordSize);
    fuzz::check(lineCount(path) == summary + rows, "CSV lines: " + std::to_string(lineCount(path)) + " for " +
                                                       std::to_string(rows) + " rows");
  } else {
    fuzz::check(lineCount(path) < summary, "a summary cut short");
  }
  return 0;
}
