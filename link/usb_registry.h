#pragma once
// What USB discovery needs of the host's device registry: arrival
// notifications for devices that match a vendor and product ID, a
// termination notification per device, and walks over the registry tree
// (parent, children, name, location, properties).
//
// Services are plain ids, never 0, that stay valid for as long as the
// registry knows the entry; nothing needs releasing. Every notification is
// delivered on the main loop. The queries may be called from any thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bx {

using UsbService = uint32_t;
using UsbNotification = uint32_t;
using UsbProperties = std::map<std::string, std::string>;

// The registry class of a USB device, and the key under which a serial
// node publishes its device path.
inline constexpr const char* kUsbHostDeviceClass = "IOUSBHostDevice";
inline constexpr const char* kCalloutDeviceKey = "IOCalloutDevice";
// Interest message: the service went away.
inline constexpr uint32_t kMessageServiceIsTerminated = 0xE0000010u;

struct UsbMatching {
  std::string className;
  int32_t idVendor = 0;
  int32_t idProduct = 0;
};

// The batch of matched services one arrival notification hands over. It is
// shared by every notification of one registration: the registry appends
// services and fires the callback only when the iterator had been drained
// (next() returned 0) since it last fired, so a scan that has not finished
// draining picks up the newcomers itself.
class UsbIterator {
 public:
  // The next service, or 0 when exhausted (which re-arms the notification).
  UsbService next() {
    std::lock_guard lock(mutex_);
    if (services_.empty()) {
      armed_ = true;
      return 0;
    }
    const UsbService service = services_.front();
    services_.pop_front();
    return service;
  }

  // Registry side. Returns true when the callback is due.
  bool append(UsbService service) {
    std::lock_guard lock(mutex_);
    services_.push_back(service);
    const bool due = armed_;
    armed_ = false;
    return due;
  }

 private:
  std::mutex mutex_;
  std::deque<UsbService> services_;
  bool armed_ = false;
};

// What the host's USB device interface gives: the result of each step that
// leads to the location ID (0 is success) and the location itself.
struct UsbDeviceInterface {
  int32_t plugInResult = 0;     // plug-in for the USB device user client
  int32_t queryResult = 0;      // the device interface from the plug-in
  int32_t locationResult = 0;   // the location ID from the device interface
  uint32_t locationId = 0;
};

class UsbRegistry {
 public:
  using MatchCallback = std::function<void(const std::shared_ptr<UsbIterator>&)>;
  using InterestCallback = std::function<void(UsbService service, uint32_t messageType)>;

  virtual ~UsbRegistry() = default;

  // Criteria for a registry class, or nothing when they cannot be built.
  virtual std::optional<UsbMatching> serviceMatching(const std::string& className) = 0;
  // First-match registration. The returned iterator holds the services that
  // match now (the start-up scan drains it); the callback fires on the main
  // loop for later arrivals. Null on failure; the handle goes to
  // *notification.
  virtual std::shared_ptr<UsbIterator> addMatchingNotification(const UsbMatching& matching,
                                                               MatchCallback callback,
                                                               UsbNotification* notification) = 0;
  // Interest in one service: kMessageServiceIsTerminated when it goes away.
  // 0 on success, with the handle in *notification.
  virtual int32_t addInterestNotification(UsbService service, InterestCallback callback,
                                          UsbNotification* notification) = 0;
  // Ends a matching or an interest registration; no callback of it runs
  // after this returns on the main thread.
  virtual void releaseNotification(UsbNotification notification) = 0;

  // The entry's name; nothing when it cannot be read.
  virtual std::optional<std::string> name(UsbService service) = 0;
  virtual UsbDeviceInterface deviceInterface(UsbService service) = 0;
  // 0 on success.
  virtual int32_t properties(UsbService service, UsbProperties* out) = 0;
  // The parent, or 0 at the root (or for an unknown service).
  virtual UsbService parent(UsbService service) = 0;
  // The children in registry order; 0 on success.
  virtual int32_t children(UsbService service, std::vector<UsbService>* out) = 0;
};

// The registrations a backend keeps. Not locked: the backend guards it
// with its own lock.
struct UsbNotifications {
  struct Matcher {
    UsbMatching matching;
    UsbRegistry::MatchCallback callback;
    std::shared_ptr<UsbIterator> iterator;
  };
  struct Interest {
    UsbService service;
    UsbRegistry::InterestCallback callback;
  };

  UsbNotification addMatcher(Matcher matcher) {
    matchers[next] = std::move(matcher);
    return next++;
  }
  UsbNotification addInterest(UsbService service, UsbRegistry::InterestCallback callback) {
    interests[next] = Interest{service, std::move(callback)};
    return next++;
  }
  void release(UsbNotification notification) {
    matchers.erase(notification);
    interests.erase(notification);
  }

  std::map<UsbNotification, Matcher> matchers;
  std::map<UsbNotification, Interest> interests;
  UsbNotification next = 1;
};

// One line for a property set: {key = value; key = value}
std::string describeProperties(const UsbProperties& properties);

}  // namespace bx
