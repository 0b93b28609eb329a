#pragma once
// The device registry of a Linux host, read through libudev. Services are
// sysfs devices: a USB device (subsystem "usb", devtype "usb_device") is
// matched by its idVendor and idProduct attributes; parents and children
// follow the sysfs device tree, so the tty of a CDC-ACM function sits below
// the USB interface, which sits below the USB device. A tty device with a
// node publishes that node as "IOCalloutDevice".
//
// Arrivals and removals come from a udev monitor read on a thread of the
// registry; they are handed to the main loop, where the callbacks run. The
// devices present when a matching is registered are reported through the
// iterator that the registration returns.
//
// The location of a USB device packs its bus number into the top byte and
// its port path into the nibbles below, most significant first: bus 2, port
// path 1.4.2 gives 0x02142000. Ports above 15 are shown as 15 and tiers past
// the sixth are left out; the location is only ever shown, never looked up.
//
// Result codes are negative errno values.
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "link/usb_registry.h"
#include "platform/main_loop.h"
#include "platform/wake_channel.h"

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_monitor;

namespace bx {

class UdevRegistry : public UsbRegistry {
 public:
  explicit UdevRegistry(MainLoop& loop);
  // Stops and joins the monitor thread. Destroy on the main thread: posted
  // notifications that have not run yet are dropped.
  ~UdevRegistry() override;
  UdevRegistry(const UdevRegistry&) = delete;
  UdevRegistry& operator=(const UdevRegistry&) = delete;

  // The location of a USB device from its bus number and port path ("1.4.2").
  static uint32_t locationFromPath(unsigned busnum, std::string_view devpath);

  std::optional<UsbMatching> serviceMatching(const std::string& className) override;
  std::shared_ptr<UsbIterator> addMatchingNotification(const UsbMatching& matching, MatchCallback callback,
                                                       UsbNotification* notification) override;
  int32_t addInterestNotification(UsbService service, InterestCallback callback,
                                  UsbNotification* notification) override;
  void releaseNotification(UsbNotification notification) override;
  std::optional<std::string> name(UsbService service) override;
  UsbDeviceInterface deviceInterface(UsbService service) override;
  int32_t properties(UsbService service, UsbProperties* out) override;
  UsbService parent(UsbService service) override;
  int32_t children(UsbService service, std::vector<UsbService>* out) override;

 private:
  struct UdevDeleter {
    void operator()(udev* handle) const;
    void operator()(udev_device* handle) const;
    void operator()(udev_monitor* handle) const;
    void operator()(udev_enumerate* handle) const;
  };
  template <typename T>
  using UdevPtr = std::unique_ptr<T, UdevDeleter>;

  // What the monitor thread reads off one uevent.
  struct Event {
    std::string action;
    std::string syspath;
    std::optional<uint16_t> idVendor;
    std::optional<uint16_t> idProduct;
  };

  // On the monitor thread: makes the monitor; false (logged) when there is none.
  bool listen();
  void runMonitor();
  void handleEvent(const Event& event);
  bool isRegistered(UsbNotification notification) const;
  // Callers hold mutex_.
  UsbService idFor(const std::string& syspath);
  UdevPtr<udev_device> deviceFor(UsbService service);
  void forgetBelow(const std::string& syspath);
  bool matches(const UsbMatching& matching, std::optional<uint16_t> vendor, std::optional<uint16_t> product) const;

  MainLoop& loop_;
  // Posted tasks hold a weak reference: once the registry is gone they do
  // nothing.
  std::shared_ptr<UdevRegistry*> self_;

  mutable std::mutex mutex_;
  UdevPtr<udev> udev_;  // queries, under mutex_
  std::map<std::string, UsbService> idBySyspath_;
  std::map<UsbService, std::string> syspathById_;
  std::set<std::string> announced_;  // matched USB devices reported as arrived
  UsbNotifications notifications_;
  UsbService nextService_ = 1;

  // The monitor thread's own context: a udev context is not to be shared
  // between threads.
  UdevPtr<udev> monitorUdev_;
  UdevPtr<udev_monitor> monitor_;
  // Set once the monitor listens, or is known not to.
  std::promise<void> listening_;
  std::shared_future<void> listened_;
  WakeChannel stop_;
  std::thread monitorThread_;
};

}  // namespace bx
