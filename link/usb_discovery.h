#pragma once
// Finds the instrument on USB by vendor and product ID, follows arrivals
// and removals, and opens the serial node of an instrument that arrives
// after start-up. It keeps the controller's count of instruments present
// (deviceExist) and never touches the protocol state or closes the port:
// the driver tick reacts to both.
//
// Threads: InitDevice runs on a background thread of the caller; the
// registry's notifications arrive on the main loop; every arrival scan, the
// search for the serial node and the open run on one worker, one scan at a
// time, in notification order. Destroy on the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "link/usb_registry.h"

namespace bx {

struct DiscoverySettings {
  uint16_t vendorId = BX_USB_VENDOR_ID;
  uint16_t productId = BX_USB_PRODUCT_ID;
  // The pause at the end of every child search; a freshly plugged device's
  // serial function needs that time to publish its node.
  int pauseMs = 1000;
};

// A USB ID as lsusb prints it, hexadecimal with or without "0x" ("1209",
// "0x1209"); nothing unless it is 1 to 4 hex digits. For the command line.
std::optional<uint16_t> parseUsbId(std::string_view text);

class UsbDiscovery {
 public:
  // openPort is the controller's openSerialPort (returns "" when the port is
  // open, else the error text); a null openPort stands for a missing
  // controller. deviceExist and initialRunning are the controller's fields.
  using OpenPort = std::function<std::string(const std::string& path, unsigned baud)>;

  UsbDiscovery(UsbRegistry& registry, DiscoverySettings settings, OpenPort openPort,
               std::atomic<int>& deviceExist, std::atomic<bool>& initialRunning);
  ~UsbDiscovery();
  UsbDiscovery(const UsbDiscovery&) = delete;
  UsbDiscovery& operator=(const UsbDiscovery&) = delete;

  // Sets discovery up once and starts the start-up scan, which clears
  // initialRunning when it is done. Call it on a background thread.
  void InitDevice();

  // Tests: waits until every queued scan has finished.
  void waitIdle();

 private:
  struct UsbDeviceRecord {
    UsbNotification notification = 0;
    std::string deviceName;
    uint32_t locationID = 0;
  };

  void UsbMatchCallback(const std::shared_ptr<UsbIterator>& iterator, bool startupScan = false);
  void UsbDeviceArrived(const std::shared_ptr<UsbIterator>& iterator);
  // recordId names the record; a notification for a record already gone
  // finds nothing.
  void UsbDeviceNotified(uint64_t recordId, UsbService service, uint32_t messageType);
  bool GetDeviceInfomation(UsbService service);
  bool GetChildDeviceInfomation(UsbService service);

  void enqueue(std::function<void()> scan);
  void runWorker();
  void pause();
  bool stopping() const;

  UsbRegistry& registry_;
  const DiscoverySettings settings_;
  const OpenPort openPort_;
  std::atomic<int>& deviceExist_;
  std::atomic<bool>& initialRunning_;

  std::mutex recordsMutex_;
  std::map<uint64_t, UsbDeviceRecord> records_;  // by record id
  uint64_t nextRecordId_ = 1;
  UsbNotification matchNotification_ = 0;

  mutable std::mutex workerMutex_;
  std::condition_variable workerWake_;
  std::condition_variable workerIdle_;
  std::deque<std::function<void()>> scans_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace bx
