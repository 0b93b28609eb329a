#pragma once
// The values the main thread and the receive thread share. Each one that two
// threads touch is atomic; the protocol pairs them by pacing (one command
// outstanding at a time), not by locks. The few values that are not a single
// integer (the voice index elements, the folder paths) are guarded by a
// mutex and handed out as copies.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/protocol_state.h"

namespace bx {

struct DataPaths {
  std::string g_voiceFolderPath;
  std::string g_logFolderPath;
  std::string g_tempVoiceDataPath;
  bool set = false;
};

class SharedState {
 public:
  std::atomic<int> g_serial_port_status{SERIAL_PORT_INITIAL};
  std::atomic<int> g_receive_data_type_is_voice_record{eSERIAL_RX_RESPONSE};

  // Sequence flags.
  std::atomic<int> g_auto_index_update{0};
  std::atomic<int> g_voice_ack_mode{0};
  std::atomic<int> g_voice_transfer_active{0};

  // Voice index.
  std::atomic<int> g_number_of_index{0};
  std::atomic<int> g_voice_data_block_first{2};
  std::atomic<int> g_voice_data_block_last{1959};

  // Voice transfer.
  std::atomic<int> g_voice_expected_size{0};
  // Every byte the instrument sends counts, even past the clip's size: 64 bits
  // cannot overflow however long a device keeps streaming.
  std::atomic<int64_t> g_voice_received_size{0};
  std::atomic<int> g_voice_unacked_bytes{0};
  std::atomic<int> g_voice_idle_ticks{0};
  std::atomic<int> g_voice_retry_count{0};
  std::atomic<int> g_cdcwait_index{0};
  static constexpr int g_cdcwait_table[4] = {0, 5, 8, 15};

  // Dive logs.
  std::atomic<int> g_history_no{0};
  std::atomic<int> g_history_number_of{0};
  std::atomic<int> g_history_start{0};
  std::atomic<int> g_log_number{0};
  std::atomic<int> g_log_transfer_mode{kLogTransferIndex};
  std::atomic<int> g_dive_log_block_length{0};

  // Search range (yyyymmdd).
  std::atomic<int> g_index_search_date{0};

  // Elements of the last voice index reply; null when dropped or never read.
  std::shared_ptr<const std::vector<std::string>> voiceIndex() const {
    std::lock_guard lock(mutex_);
    return g_voice_index_;
  }
  void setVoiceIndex(std::shared_ptr<const std::vector<std::string>> index) {
    std::lock_guard lock(mutex_);
    g_voice_index_ = std::move(index);
  }

  DataPaths paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  void setPaths(DataPaths paths) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::vector<std::string>> g_voice_index_;
  DataPaths paths_;
};

}  // namespace bx
