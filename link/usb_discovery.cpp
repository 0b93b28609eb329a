/*
 * Finds the serial port of a USB device that arrives and opens it through the openPort_ callback.
 * Registry callbacks only queue a scan; one worker thread runs the scans in order, drains the
 * iterator, registers for each device's removal and then searches the registry tree around it.
 * Removals are handled directly on the thread that delivers them. recordsMutex_ guards the removal
 * records, while workerMutex_ guards the queue and the stop flag, which the search polls so that
 * it can end early.
 */
#include "link/usb_discovery.h"

#include <charconv>
#include <chrono>
#include <vector>

#include "platform/log.h"

namespace bx {
namespace {

constexpr unsigned kBaud = 9600;

// An empty list gives "()", two entries give "({...}, {...})".
std::string describeList(const std::vector<UsbProperties>& list) {
  std::string text = "(";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += ", ";
    text += describeProperties(list[i]);
  }
  return text + ")";
}

// The registry is outside input like any device text: a callout value is
// used as a path only when it is an absolute path that cannot climb out of
// where it points and holds no control characters.
bool plausibleDevicePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Only a whole ".." component is refused: "/dev/../x" and "/dev/.." fail, while "/dev/a..b"
  // passes.
  if (path.find("/../") != std::string::npos || path.ends_with("/..")) return false;
  // Read as unsigned char so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and
  // count as control characters.
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string describeProperties(const UsbProperties& properties) {
  std::string text = "{";
  for (const auto& [key, value] : properties) {
    text += key;
    text += " = ";
    text += value;
    text += "; ";
  }
  // Cuts the "; " after the last pair: a=1 and b=2 give "{a = 1; b = 2}". An empty map has no
  // separator to cut, only the brace.
  if (!properties.empty()) text.resize(text.size() - 2);
  return text + "}";
}

// Reads one to four hex digits with or without a prefix: "0x1A2B" and "1A2B" both give 6699.
std::optional<uint16_t> parseUsbId(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  // Checked after the prefix is gone, so a bare "0x" is refused. Four digits at most also means
  // that the value fits 16 bits.
  if (text.empty() || text.size() > 4) return std::nullopt;
  uint16_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first foreign character and still reports success, as for "12g4";
  // comparing the end refuses such text.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The worker starts inside the initialiser list, and members are initialised in declaration order.
// worker_ must therefore be declared after everything runWorker uses.
UsbDiscovery::UsbDiscovery(UsbRegistry& registry, DiscoverySettings settings, OpenPort openPort,
                           std::atomic<int>& deviceExist, std::atomic<bool>& initialRunning)
    : registry_(registry),
      settings_(settings),
      openPort_(std::move(openPort)),
      deviceExist_(deviceExist),
      initialRunning_(initialRunning),
      worker_([this] { runWorker(); }) {}

UsbDiscovery::~UsbDiscovery() {
  {
    std::lock_guard lock(workerMutex_);
    stopping_ = true;
    // Scans that have not started are dropped; a running one notices stopping_ at its next check.
    scans_.clear();
  }
  workerWake_.notify_all();
  // Joined before recordsMutex_ is taken, because a running scan may need that mutex to finish.
  worker_.join();
  // No notification may reach this object once it is gone.
  std::lock_guard lock(recordsMutex_);
  if (matchNotification_) registry_.releaseNotification(matchNotification_);
  for (const auto& [id, record] : records_) registry_.releaseNotification(record.notification);
  records_.clear();
}

void UsbDiscovery::InitDevice() {
  log(LogLevel::Info, "Looking for devices matching vendor ID=0x%lX and product ID=0x%lX.",
      static_cast<unsigned long>(settings_.vendorId), static_cast<unsigned long>(settings_.productId));
  std::optional<UsbMatching> matching = registry_.serviceMatching(kUsbHostDeviceClass);
  if (!matching) {
    log(LogLevel::Error, "IOServiceMatching returned NULL.");
    return;
  }
  matching->idVendor = static_cast<int32_t>(settings_.vendorId);
  matching->idProduct = static_cast<int32_t>(settings_.productId);

  std::shared_ptr<UsbIterator> iterator;
  {
    std::lock_guard lock(recordsMutex_);
    // Registered under recordsMutex_, which also guards the notification id written here. The
    // callback only queues work and takes workerMutex_, not this lock.
    iterator = registry_.addMatchingNotification(
        *matching, [this](const std::shared_ptr<UsbIterator>& batch) { UsbMatchCallback(batch); },
        &matchNotification_);
  }
  if (!iterator) return;
  // The start-up scan: counts what is present and arms the notification.
  UsbMatchCallback(iterator, /*startupScan=*/true);
}

// Returns at once, on whichever thread delivered the match. The task's copy of the shared pointer
// keeps the iterator alive until the scan has run.
void UsbDiscovery::UsbMatchCallback(const std::shared_ptr<UsbIterator>& iterator, bool startupScan) {
  // initialRunning is cleared by the same task as the start-up scan, so no
  // later scan can run in between and see it set.
  enqueue([this, iterator, startupScan] {
    UsbDeviceArrived(iterator);
    if (startupScan) initialRunning_.store(false);
  });
}

void UsbDiscovery::UsbDeviceArrived(const std::shared_ptr<UsbIterator>& iterator) {
  if (!openPort_) {
    log(LogLevel::Error, "tViewController is null.");
    return;
  }
  while (const UsbService service = iterator->next()) {
    log(LogLevel::Info, "Device added.");
    // Counted before any check that can skip the device. Those found by the start-up scan are
    // counted, but neither registered for removal nor searched for a port.
    deviceExist_.fetch_add(1);
    if (initialRunning_.load()) continue;
    // Goes on instead of leaving the loop, so the iterator is still drained and its devices
    // counted during a stop.
    if (stopping()) continue;

    UsbDeviceRecord record;
    record.deviceName = registry_.name(service).value_or("");
    log(LogLevel::Info, "deviceName:%s", record.deviceName.c_str());

    const UsbDeviceInterface usb = registry_.deviceInterface(service);
    if (usb.plugInResult != 0) {
      log(LogLevel::Error, "IOCreatePlugInInterfaceForService returned 0x%08x.",
          static_cast<unsigned>(usb.plugInResult));
      continue;
    }
    if (usb.queryResult != 0) {
      log(LogLevel::Error, "QueryInterface returned %d.", static_cast<int>(usb.queryResult));
      continue;
    }
    if (usb.locationResult != 0) {
      log(LogLevel::Error, "GetLocationID returned 0x%08x.", static_cast<unsigned>(usb.locationResult));
      continue;
    }
    log(LogLevel::Info, "Location ID: 0x%x", static_cast<unsigned>(usb.locationId));
    record.locationID = usb.locationId;

    {
      // Held across the registration so that a removal delivered at once
      // finds the record.
      std::lock_guard lock(recordsMutex_);
      // The callback is created before the notification id is known, so it carries this number to
      // find its record again.
      const uint64_t recordId = nextRecordId_++;
      UsbNotification notification = 0;
      const int32_t result = registry_.addInterestNotification(
          service,
          [this, recordId](UsbService terminated, uint32_t messageType) {
            UsbDeviceNotified(recordId, terminated, messageType);
          },
          &notification);
      if (result != 0) {
        log(LogLevel::Error, "IOServiceAddInterestNotification returned 0x%08x.", static_cast<unsigned>(result));
      } else {
        record.notification = notification;
        records_[recordId] = std::move(record);
      }
    }
    // Also reached when the registration failed: the port can be opened without a removal notice.
    // recordsMutex_ is free again here, so a slow open or a pause does not hold up removals.
    GetDeviceInfomation(service);
  }
}

void UsbDiscovery::UsbDeviceNotified(uint64_t recordId, UsbService, uint32_t messageType) {
  if (messageType != kMessageServiceIsTerminated) return;
  std::lock_guard lock(recordsMutex_);
  const auto found = records_.find(recordId);
  // A repeated notice finds no record and ends here, so the count falls once per record.
  if (found == records_.end()) return;
  const UsbDeviceRecord& record = found->second;
  log(LogLevel::Info, "Device removed.");
  log(LogLevel::Info, "deviceName:%s,locationID:0x%x", record.deviceName.c_str(), static_cast<unsigned>(record.locationID));
  // record refers into the map, so it is used for the release before the erase destroys it.
  registry_.releaseNotification(record.notification);
  records_.erase(found);
  deviceExist_.fetch_sub(1);
}

// Climbs from the device towards the root and searches below each ancestor until a port opens.
// With root 1, device 2, interface 3 and serial client 4, the first step goes up to 1 and comes
// down through 2 and 3 to the path on 4. The collected properties serve only the log line.
bool UsbDiscovery::GetDeviceInfomation(UsbService service) {
  std::vector<UsbProperties> list;
  UsbProperties own;
  if (const int32_t result = registry_.properties(service, &own); result != 0) {
    log(LogLevel::Warning, "GetDeviceInfomation:result %d", static_cast<int>(result));
  } else {
    list.push_back(std::move(own));
  }

  bool found = false;
  UsbService current = service;
  while (!stopping()) {
    const UsbService parent = registry_.parent(current);
    if (parent == 0) break;
    UsbProperties properties;
    // An ancestor whose properties cannot be read is merely left out of the log; the climb goes
    // on.
    if (registry_.properties(parent, &properties) == 0) list.push_back(std::move(properties));
    current = parent;
    if (GetChildDeviceInfomation(current)) {
      found = true;
      break;
    }
  }
  log(LogLevel::Debug, "GetDeviceInfomation:0x%08lx = %s", static_cast<unsigned long>(service),
      describeList(list).c_str());
  return found;
}

// Depth first, ending at the first port that opens. An entry with a callout path is tried itself
// and not searched further down.
bool UsbDiscovery::GetChildDeviceInfomation(UsbService service) {
  std::vector<UsbService> children;
  bool found = false;
  if (const int32_t result = registry_.children(service, &children); result != 0) {
    log(LogLevel::Warning, "GetChildDeviceInfomation err %d, device 0x%08lx", static_cast<int>(result),
        static_cast<unsigned long>(service));
    children.clear();
  }
  for (const UsbService child : children) {
    if (stopping()) break;
    UsbProperties properties;
    const int32_t state = registry_.properties(child, &properties);
    // An entry that fails the query or has no properties is skipped together with everything below
    // it.
    if (state != 0 || properties.empty()) {
      log(LogLevel::Debug, "GetChildDeviceInfomation state %d, result %p", static_cast<int>(state),
          state != 0 ? nullptr : static_cast<const void*>(&properties));
      continue;
    }
    log(LogLevel::Debug, "parent=0x%08lx,object=0x%08lx,result=%s", static_cast<unsigned long>(service),
        static_cast<unsigned long>(child), describeProperties(properties).c_str());

    const auto callout = properties.find(kCalloutDeviceKey);
    if (callout == properties.end()) {
      if (GetChildDeviceInfomation(child)) {
        found = true;
        break;
      }
      continue;
    }
    const std::string& path = callout->second;
    if (!plausibleDevicePath(path)) {
      log(LogLevel::Warning, "serial port is null. device 0x%08lx", static_cast<unsigned long>(child));
      continue;
    }
    log(LogLevel::Info, "serial port name is %s", path.c_str());
    if (!openPort_) {
      log(LogLevel::Error, "tViewController is null.");
      continue;
    }
    // The callback returns an error text, so empty means open. After a failed open the next
    // sibling is tried.
    if (openPort_(path, kBaud).empty()) {
      found = true;
      break;
    }
  }
  // Reached on success too, and once per level of recursion: in the example with ids 1 to 4 the
  // calls for 3, 2 and 1 each pause, so a pauseMs of 100 adds 300 ms.
  pause();
  return found;
}

void UsbDiscovery::enqueue(std::function<void()> scan) {
  {
    std::lock_guard lock(workerMutex_);
    if (stopping_) return;
    scans_.push_back(std::move(scan));
  }
  workerWake_.notify_all();
}

void UsbDiscovery::runWorker() {
  std::unique_lock lock(workerMutex_);
  for (;;) {
    workerWake_.wait(lock, [&] { return stopping_ || !scans_.empty(); });
    // Stopping wins over queued work, so the remaining scans do not run.
    if (stopping_) break;
    std::function<void()> scan = std::move(scans_.front());
    scans_.pop_front();
    // Set before the lock is released; otherwise waitIdle could see an empty queue while the last
    // scan is still running.
    busy_ = true;
    lock.unlock();
    scan();
    lock.lock();
    busy_ = false;
    if (scans_.empty()) workerIdle_.notify_all();
  }
  busy_ = false;
  workerIdle_.notify_all();
}

// Also returns when discovery is stopping. It must not be called from within a scan, where busy_
// stays true until that scan returns.
void UsbDiscovery::waitIdle() {
  std::unique_lock lock(workerMutex_);
  workerIdle_.wait(lock, [&] { return stopping_ || (scans_.empty() && !busy_); });
}

void UsbDiscovery::pause() {
  if (settings_.pauseMs <= 0) return;
  // Interruptible, so that destroying discovery does not wait out a search.
  std::unique_lock lock(workerMutex_);
  // enqueue wakes this condition too, but the predicate looks only at stopping_, so a new scan
  // does not cut the pause short.
  workerWake_.wait_for(lock, std::chrono::milliseconds(settings_.pauseMs), [&] { return stopping_; });
}

// Locks workerMutex_, so it must not be called with that mutex held.
bool UsbDiscovery::stopping() const {
  std::lock_guard lock(workerMutex_);
  return stopping_;
}

}  // namespace bx
