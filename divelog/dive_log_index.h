#pragma once
// The dive log list: the log history record, then one block per dive from
// the highest log number down, each adding a row when its date is within
// the search range.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace bx {

class LinkSession;

class DiveLogIndex {
 public:
  explicit DiveLogIndex(LinkSession& session) : c_(session) {}

  // Receive thread.
  void historyReceived(const uint8_t* record32);
  void blockReceived(const std::vector<uint8_t>& block);
  // Any thread: the row is added on the main thread.
  void AddDiveLogIndex(std::string itemText, int number, std::string csvPath);
  // Main thread.
  void addRow(const std::string& itemText, int number, std::string csvPath);

 private:
  bool requestBlock();
  void endOfWalk();
  void endAutomaticLoad(bool closingDetail);

  LinkSession& c_;
  // Set from a history that names blocks until the walk's last block: only
  // blocks of a walk in progress make rows.
  std::atomic<bool> walking_{false};
};

}  // namespace bx
