/*
 * Watches USB devices come and go through libudev and answers lookups about them by numeric id. A
 * monitor thread receives udev events and posts each add or remove to the main loop, where
 * handleEvent turns it into callbacks for the registered matchers and interests. A registration
 * first enumerates the devices already present and remembers their paths, so an add event for one
 * of them is not reported twice. Two maps, from syspath to id and back, sit under one mutex with
 * the notifications; lookups resolve an id to its path and open a fresh udev handle for it.
 */
#include "registry/linux/udev_registry.h"

#include <libudev.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "link/usb_discovery.h"
#include "platform/log.h"
#include "platform/os_error.h"

namespace bx {
namespace {

constexpr const char* kUsbSubsystem = "usb";
constexpr const char* kUsbDeviceType = "usb_device";

// Empty when the device has no such attribute; matches() then rejects the device instead of
// comparing against a made-up id.
std::optional<uint16_t> idAttribute(udev_device* device, const char* name) {
  const char* value = udev_device_get_sysattr_value(device, name);
  return value ? parseUsbId(value) : std::nullopt;
}

// Both checks are needed: a device's interfaces are in the "usb" subsystem too, but with the
// devtype "usb_interface".
bool isUsbDevice(udev_device* device) {
  const char* subsystem = udev_device_get_subsystem(device);
  const char* devtype = udev_device_get_devtype(device);
  return subsystem && devtype && std::strcmp(subsystem, kUsbSubsystem) == 0 &&
         std::strcmp(devtype, kUsbDeviceType) == 0;
}

// libudev returns null for a value it does not have, and a std::string must not be built from
// null.
std::string text(const char* value) { return value ? value : ""; }

}  // namespace

// One overload per handle type, so that each UdevPtr drops its reference with the matching unref
// call. A handle that libudev only lends, such as a device's parent, must not be put in a UdevPtr.
void UdevRegistry::UdevDeleter::operator()(udev* handle) const { udev_unref(handle); }
void UdevRegistry::UdevDeleter::operator()(udev_device* handle) const { udev_device_unref(handle); }
void UdevRegistry::UdevDeleter::operator()(udev_monitor* handle) const { udev_monitor_unref(handle); }
void UdevRegistry::UdevDeleter::operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }

UdevRegistry::UdevRegistry(MainLoop& loop)
    : loop_(loop), self_(std::make_shared<UdevRegistry*>(this)), udev_(udev_new()) {
  // The monitor is made on its own thread (a netlink socket and a udev
  // context: a part of the window's start-up otherwise), and listens before
  // any matching is registered: a registration waits for it, so that no
  // arrival between the start-up enumeration and the first event goes
  // unseen; events that match nothing registered yet are dropped.
  if (stop_.valid()) {
    // The future is taken before the thread starts. Without a valid stop_ there is no thread and
    // listened_ stays invalid, so registrations do not wait and get only the devices already
    // present.
    listened_ = listening_.get_future().share();
    monitorThread_ = std::thread([this] { runMonitor(); });
  } else {
    log(LogLevel::Warning, "udev monitor unavailable: %s", osErrorText(errno).c_str());
  }
}

// Runs on the monitor thread and builds a udev context of its own, because libudev objects must
// not be used from several threads at once; udev_ serves the lookups.
bool UdevRegistry::listen() {
  monitorUdev_.reset(udev_new());
  // The "udev" source delivers an event after the udev rules have run, so the device's node and
  // properties are ready by then; "kernel" would deliver it earlier.
  if (monitorUdev_) monitor_.reset(udev_monitor_new_from_netlink(monitorUdev_.get(), "udev"));
  if (monitor_) {
    // The filter has to be in place before receiving is enabled; it keeps events of other
    // subsystems from waking the thread.
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), kUsbSubsystem, kUsbDeviceType);
    if (udev_monitor_enable_receiving(monitor_.get()) < 0) monitor_.reset();
  }
  if (!monitor_) log(LogLevel::Warning, "udev monitor unavailable: %s", osErrorText(errno).c_str());
  return static_cast<bool>(monitor_);
}

UdevRegistry::~UdevRegistry() {
  if (monitorThread_.joinable()) {
    // The order matters: the thread copies self_ for each event it posts, so it must have ended
    // before self_ is reset. Tasks still queued on the loop then find their weak pointer expired
    // and do nothing.
    stop_.wake();
    monitorThread_.join();
  }
  self_.reset();
}

// Packs the bus into the top byte and each port of the dotted path into four bits below it, from
// the root outward. Bus 1 with "1.4" gives 0x01000000, then 1 << 20, then 4 << 16: 0x01140000. Six
// ports fit (shifts 20 down to 0); deeper ones are ignored.
uint32_t UdevRegistry::locationFromPath(unsigned busnum, std::string_view devpath) {
  uint32_t location = (busnum & 0xffu) << 24;
  int shift = 20;
  while (!devpath.empty() && shift >= 0) {
    const size_t dot = devpath.find('.');
    const std::string_view part = devpath.substr(0, dot);
    unsigned port = 0;
    std::from_chars(part.data(), part.data() + part.size(), port);
    // A port above 15 is held at 15 so that it cannot spill into its neighbour's four bits; a part
    // that is not a number counts as 0.
    location |= std::min(port, 15u) << shift;
    shift -= 4;
    devpath = dot == std::string_view::npos ? std::string_view() : devpath.substr(dot + 1);
  }
  return location;
}

void UdevRegistry::runMonitor() {
  const bool listening = listen();
  // Set whether or not listening succeeded: addMatchingNotification blocks on it and would
  // otherwise wait forever.
  listening_.set_value();
  if (!listening) return;
  const int monitorFd = udev_monitor_get_fd(monitor_.get());
  for (;;) {
    const WakeChannel::Wait wait = stop_.wait(monitorFd);
    if (wait == WakeChannel::Wait::Woken || wait == WakeChannel::Wait::Failed) return;
    // An error on the socket (a dropped event) is cleared by the receive.
    UdevPtr<udev_device> device(udev_monitor_receive_device(monitor_.get()));
    if (!device || !isUsbDevice(device.get())) continue;
    Event event;
    event.action = text(udev_device_get_action(device.get()));
    event.syspath = text(udev_device_get_syspath(device.get()));
    if (event.action != "add" && event.action != "remove") continue;  // bind, change, ...
    // The ids are read only on arrival. On removal the sysfs attributes are already gone, and
    // handleEvent works from the path alone.
    if (event.action == "add") {
      event.idVendor = idAttribute(device.get(), "idVendor");
      event.idProduct = idAttribute(device.get(), "idProduct");
    }
    // The task holds only a weak pointer, so an event that outlives the registry is dropped on the
    // loop.
    loop_.post([weak = std::weak_ptr<UdevRegistry*>(self_), event = std::move(event)] {
      if (const auto self = weak.lock()) (*self)->handleEvent(event);
    });
  }
}

// Both ids must be present and equal; there is no wildcard.
bool UdevRegistry::matches(const UsbMatching& matching, std::optional<uint16_t> vendor,
                           std::optional<uint16_t> product) const {
  return matching.className == kUsbHostDeviceClass && vendor && product && *vendor == matching.idVendor &&
         *product == matching.idProduct;
}

// Main thread. The callbacks run outside the lock, each on its own copy, so
// that a callback may release any notification, its own included; one that
// a callback of this batch has released is skipped, as the registry
// promises. The copies go when the batch is done.
void UdevRegistry::handleEvent(const Event& event) {
  struct Arrival {
    UsbNotification notification;
    MatchCallback callback;
    // Shared with the matcher, so the iterator outlives a release of the notification by an
    // earlier callback.
    std::shared_ptr<UsbIterator> iterator;
  };
  struct Termination {
    UsbNotification notification;
    InterestCallback callback;
    UsbService service;
  };
  std::vector<Arrival> arrivals;
  std::vector<Termination> terminations;
  {
    std::lock_guard lock(mutex_);
    if (event.action == "add") {
      // A device plugged in after listening began but before the enumeration shows up in both; the
      // path recorded by the enumeration marks its event as a duplicate.
      if (announced_.count(event.syspath)) return;  // already in the start-up batch
      bool announced = false;
      for (auto& [id, matcher] : notifications_.matchers) {
        if (!matches(matcher.matching, event.idVendor, event.idProduct)) continue;
        // Done for the first matching matcher only. With two matchers, a second forgetBelow would
        // erase the id just appended to the first one's iterator, and the two would get different
        // ids for one device.
        if (!announced) {
          forgetBelow(event.syspath);  // a replugged device is a new entry
          announced_.insert(event.syspath);
          announced = true;
        }
        if (matcher.iterator->append(idFor(event.syspath))) {
          arrivals.push_back({id, matcher.callback, matcher.iterator});
        }
      }
    } else {
      // Lets the same path be announced again when a device is plugged back in.
      announced_.erase(event.syspath);
      // The trailing slash keeps a removal of ".../1-1" from also ending interests in ".../1-10".
      const std::string below = event.syspath + "/";
      for (const auto& [id, interest] : notifications_.interests) {
        const auto path = syspathById_.find(interest.service);
        if (path == syspathById_.end()) continue;
        // Only whole USB devices pass the monitor's filter, so an interest in something below one,
        // such as its tty, has to end with the device's own removal.
        if (path->second == event.syspath || path->second.starts_with(below)) {
          terminations.push_back({id, interest.callback, interest.service});
        }
      }
      // Comes after the interests are searched, since that search needs the id's path. By the time
      // the termination callbacks run, the id no longer resolves, so name() or properties() on it
      // finds no device.
      forgetBelow(event.syspath);
    }
  }
  for (const auto& arrival : arrivals) {
    if (isRegistered(arrival.notification)) arrival.callback(arrival.iterator);
  }
  for (const auto& termination : terminations) {
    if (isRegistered(termination.notification)) termination.callback(termination.service, kMessageServiceIsTerminated);
  }
}

// Takes the lock itself, so it is called without it, right before each callback.
bool UdevRegistry::isRegistered(UsbNotification notification) const {
  std::lock_guard lock(mutex_);
  return notifications_.matchers.count(notification) || notifications_.interests.count(notification);
}

// The caller holds mutex_. A path keeps its id until forgetBelow erases it; numbers only count up,
// so a replugged device gets a new id and an old one cannot come to mean it.
UsbService UdevRegistry::idFor(const std::string& syspath) {
  const auto found = idBySyspath_.find(syspath);
  if (found != idBySyspath_.end()) return found->second;
  const UsbService id = nextService_++;
  idBySyspath_[syspath] = id;
  syspathById_[id] = syspath;
  return id;
}

// The caller holds mutex_. Each entry leaves both maps together; an id left in only one would
// resolve to a path that is no longer tracked.
void UdevRegistry::forgetBelow(const std::string& syspath) {
  const std::string below = syspath + "/";
  for (auto it = idBySyspath_.lower_bound(syspath); it != idBySyspath_.end();) {
    if (it->first != syspath && !it->first.starts_with(below)) break;
    syspathById_.erase(it->second);
    it = idBySyspath_.erase(it);
  }
}

// The caller holds mutex_. Null when the id is unknown or forgotten, or when the device has left
// sysfs although its removal event has not been handled yet.
UdevRegistry::UdevPtr<udev_device> UdevRegistry::deviceFor(UsbService service) {
  const auto found = syspathById_.find(service);
  if (!udev_ || found == syspathById_.end()) return nullptr;
  return UdevPtr<udev_device>(udev_device_new_from_syspath(udev_.get(), found->second.c_str()));
}

// Offers only the class that matches() accepts. The caller has to put the vendor and product ids
// in, since matches() compares both.
std::optional<UsbMatching> UdevRegistry::serviceMatching(const std::string& className) {
  std::lock_guard lock(mutex_);
  if (!udev_ || className != kUsbHostDeviceClass) return std::nullopt;
  UsbMatching matching;
  matching.className = className;
  return matching;
}

// The returned iterator already holds the matching devices present now; the callback is not called
// for those, only for later arrivals, which are appended to the same iterator. Null when udev
// cannot be used.
std::shared_ptr<UsbIterator> UdevRegistry::addMatchingNotification(const UsbMatching& matching,
                                                                   MatchCallback callback,
                                                                   UsbNotification* notification) {
  // Once the monitor listens, a device is either found by the enumeration below or reported by an
  // event, so none falls between the two.
  if (listened_.valid()) listened_.wait();
  std::lock_guard lock(mutex_);
  if (!udev_) return nullptr;
  auto iterator = std::make_shared<UsbIterator>();
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(udev_.get()));
  if (!enumerate) return nullptr;
  udev_enumerate_add_match_subsystem(enumerate.get(), kUsbSubsystem);
  udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", kUsbDeviceType);
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const std::string syspath = udev_list_entry_get_name(entry);
    UdevPtr<udev_device> device(udev_device_new_from_syspath(udev_.get(), syspath.c_str()));
    if (!device || !isUsbDevice(device.get())) continue;
    if (!matches(matching, idAttribute(device.get(), "idVendor"), idAttribute(device.get(), "idProduct"))) continue;
    announced_.insert(syspath);
    iterator->append(idFor(syspath));
  }
  const UsbNotification id = notifications_.addMatcher({matching, std::move(callback), iterator});
  if (notification) *notification = id;
  return iterator;
}

// An id already forgotten gives -ENODEV. If the device has gone but its event is still queued, the
// interest is accepted and ends when that event is handled.
int32_t UdevRegistry::addInterestNotification(UsbService service, InterestCallback callback,
                                              UsbNotification* notification) {
  std::lock_guard lock(mutex_);
  if (!syspathById_.count(service)) return -ENODEV;
  *notification = notifications_.addInterest(service, std::move(callback));
  return 0;
}

void UdevRegistry::releaseNotification(UsbNotification notification) {
  std::lock_guard lock(mutex_);
  notifications_.release(notification);
}

std::optional<std::string> UdevRegistry::name(UsbService service) {
  std::lock_guard lock(mutex_);
  const auto device = deviceFor(service);
  if (!device) return std::nullopt;
  // A USB device is known by its product string, as a desktop lists it.
  if (const char* product = udev_device_get_sysattr_value(device.get(), "product")) return std::string(product);
  // Entries without a product string, such as a tty, go by their kernel name, for example
  // "ttyACM0".
  return text(udev_device_get_sysname(device.get()));
}

// Each stage that can fail has its own result field, and the first failure returns at once;
// locationId is set only when every stage succeeded.
UsbDeviceInterface UdevRegistry::deviceInterface(UsbService service) {
  std::lock_guard lock(mutex_);
  UsbDeviceInterface usb;
  const auto device = deviceFor(service);
  if (!device) {
    usb.plugInResult = -ENODEV;
    return usb;
  }
  if (!isUsbDevice(device.get())) {
    usb.queryResult = -ENOTSUP;
    return usb;
  }
  const char* busnum = udev_device_get_sysattr_value(device.get(), "busnum");
  const char* devpath = udev_device_get_sysattr_value(device.get(), "devpath");
  unsigned bus = 0;
  if (!busnum || !devpath || std::from_chars(busnum, busnum + std::strlen(busnum), bus).ec != std::errc()) {
    usb.locationResult = -EINVAL;
    return usb;
  }
  usb.locationId = locationFromPath(bus, devpath);
  return usb;
}

// Writes to out only on success.
int32_t UdevRegistry::properties(UsbService service, UsbProperties* out) {
  std::lock_guard lock(mutex_);
  const auto device = deviceFor(service);
  if (!device) return -ENODEV;
  UsbProperties properties;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device.get())) {
    properties[udev_list_entry_get_name(entry)] = text(udev_list_entry_get_value(entry));
  }
  if (isUsbDevice(device.get())) {
    // Read from sysfs after the udev properties, so a value here replaces a property of the same
    // name; absent attributes are left out.
    for (const char* attribute : {"idVendor", "idProduct", "product", "manufacturer", "busnum", "devpath"}) {
      if (const char* value = udev_device_get_sysattr_value(device.get(), attribute)) properties[attribute] = value;
    }
  }
  const char* subsystem = udev_device_get_subsystem(device.get());
  const char* node = udev_device_get_devnode(device.get());
  // Only a tty entry with a device node gets this key, so its presence marks the entry whose path
  // can be opened as a serial port.
  if (subsystem && node && std::strcmp(subsystem, "tty") == 0) properties[kCalloutDeviceKey] = node;
  *out = std::move(properties);
  return 0;
}

// 0 means no parent, or an id that no longer resolves. The parent gets an id even if no matcher
// ever reported it, so a caller can climb step by step.
UsbService UdevRegistry::parent(UsbService service) {
  std::lock_guard lock(mutex_);
  const auto device = deviceFor(service);
  if (!device) return 0;
  // Owned by the child device.
  udev_device* up = udev_device_get_parent(device.get());
  return up ? idFor(text(udev_device_get_syspath(up))) : 0;
}

// Direct children only: for a USB device that is its interfaces, while a tty below an interface
// takes a further call. On an error out keeps its old contents, as it is cleared only after the
// scan.
int32_t UdevRegistry::children(UsbService service, std::vector<UsbService>* out) {
  std::lock_guard lock(mutex_);
  const auto device = deviceFor(service);
  if (!device) return -ENODEV;
  const std::string self = text(udev_device_get_syspath(device.get()));
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(udev_.get()));
  if (!enumerate) return -ENOMEM;
  // The enumeration yields the whole subtree, sorted by path; keep the
  // entries whose parent is this device.
  udev_enumerate_add_match_parent(enumerate.get(), device.get());
  if (const int result = udev_enumerate_scan_devices(enumerate.get()); result < 0) return result;
  out->clear();
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const std::string syspath = udev_list_entry_get_name(entry);
    // The parent match includes the device itself.
    if (syspath == self) continue;
    UdevPtr<udev_device> child(udev_device_new_from_syspath(udev_.get(), syspath.c_str()));
    if (!child) continue;
    udev_device* up = udev_device_get_parent(child.get());
    if (up && text(udev_device_get_syspath(up)) == self) out->push_back(idFor(syspath));
  }
  return 0;
}

}  // namespace bx
