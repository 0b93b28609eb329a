#pragma once
// A window without a toolkit for tests: every control keeps its state,
// readable through the Window interface, and messages and progress values
// are recorded; messages are answered at once.
#include <string>
#include <utility>
#include <vector>

#include "app/state_window.h"

namespace bx {

class RecordingWindow : public StateWindow {
 public:
  void messageBox(const std::string& text) override;
  void savedMarksChanged(TableId table, int firstRow, int lastRow) override {
    marksChanged.push_back(table);
    markedRows.push_back({firstRow, lastRow});
  }

  // Every message shown, in order.
  std::vector<std::string> messages;
  // Every value the progress bar was set to, in order.
  std::vector<double> progressValues;
  // Every table whose saved marks were told to have changed, in order.
  std::vector<TableId> marksChanged;
  // The rows each of them named, first and last.
  std::vector<std::pair<int, int>> markedRows;

 protected:
  void progressChanged(double percent) override;
};

}  // namespace bx
