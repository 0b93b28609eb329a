#include "link/simulated_registry.h"

namespace bx {

SimulatedRegistry::SimulatedRegistry(MainLoop& loop) : loop_(loop) {
  Stored root;
  root.node.className = "IOPlatformExpertDevice";
  root.node.name = "Root";
  root.node.properties = {{"IOClass", "IOPlatformExpertDevice"}};
  entries_[kRoot] = std::move(root);
}

SimulatedRegistry::Entry SimulatedRegistry::instrument(const std::string& calloutPath, uint16_t vendorId,
                                                       uint16_t productId, uint32_t locationId) {
  Entry serial;
  serial.node.className = "IOSerialBSDClient";
  serial.node.name = "IOSerialBSDClient";
  serial.node.properties = {{"IOClass", "IOSerialBSDClient"}, {kCalloutDeviceKey, calloutPath}};

  Entry function;
  function.node.className = "IOUSBHostInterface";
  function.node.name = "BX340 CDC";
  function.node.properties = {{"IOClass", "IOUSBHostInterface"}, {"bInterfaceClass", "2"}};
  function.children.push_back(std::move(serial));

  Entry device;
  device.node.className = kUsbHostDeviceClass;
  device.node.name = "BX340";
  device.node.properties = {{"IOClass", kUsbHostDeviceClass}, {"USB Product Name", "BX340"}};
  device.node.idVendor = vendorId;
  device.node.idProduct = productId;
  device.node.usb.locationId = locationId;
  device.children.push_back(std::move(function));
  return device;
}

UsbService SimulatedRegistry::plugInstrument(const std::string& calloutPath, uint16_t vendorId,
                                             uint16_t productId) {
  return plug(kRoot, instrument(calloutPath, vendorId, productId));
}

UsbService SimulatedRegistry::insert(UsbService parent, const Entry& entry, std::vector<UsbService>& added) {
  const UsbService id = nextService_++;
  Stored stored;
  stored.node = entry.node;
  stored.parent = parent;
  if (entry.node.className == kUsbHostDeviceClass) {
    stored.node.properties["idVendor"] = std::to_string(entry.node.idVendor);
    stored.node.properties["idProduct"] = std::to_string(entry.node.idProduct);
  }
  entries_[id] = std::move(stored);
  entries_[parent].children.push_back(id);
  added.push_back(id);
  for (const Entry& child : entry.children) insert(id, child, added);
  return id;
}

bool SimulatedRegistry::matches(const Node& node, const UsbMatching& matching) const {
  return node.className == matching.className && node.idVendor == matching.idVendor &&
         node.idProduct == matching.idProduct;
}

UsbService SimulatedRegistry::plug(UsbService parent, const Entry& tree) {
  std::vector<UsbNotification> due;
  UsbService top = 0;
  {
    std::lock_guard lock(mutex_);
    if (!entries_.count(parent)) return 0;
    std::vector<UsbService> added;
    top = insert(parent, tree, added);
    for (const UsbService id : added) {
      for (auto& [notification, matcher] : matchers_) {
        if (matches(entries_[id].node, matcher.matching) && matcher.iterator->append(id)) {
          due.push_back(notification);
        }
      }
    }
  }
  for (const UsbNotification notification : due) deliverMatch(notification);
  return top;
}

void SimulatedRegistry::unplug(UsbService service) {
  std::vector<UsbNotification> due;
  {
    std::lock_guard lock(mutex_);
    if (service == kRoot || !entries_.count(service)) return;
    auto& siblings = entries_[entries_[service].parent].children;
    std::erase(siblings, service);
    std::vector<UsbService> pending{service};
    while (!pending.empty()) {
      const UsbService id = pending.back();
      pending.pop_back();
      const auto found = entries_.find(id);
      pending.insert(pending.end(), found->second.children.begin(), found->second.children.end());
      entries_.erase(found);
      for (const auto& [notification, interest] : interests_) {
        if (interest.service == id) due.push_back(notification);
      }
    }
  }
  for (const UsbNotification notification : due) deliverTermination(notification);
}

void SimulatedRegistry::setMatchingFails(bool fails) {
  std::lock_guard lock(mutex_);
  matchingFails_ = fails;
}

// Both deliveries look the registration up when they run, so a release on
// the main thread in the meantime silences them.
void SimulatedRegistry::deliverMatch(UsbNotification id) {
  loop_.post([weak = std::weak_ptr<SimulatedRegistry*>(self_), id] {
    const auto self = weak.lock();
    if (!self) return;
    SimulatedRegistry* registry = *self;
    MatchCallback callback;
    std::shared_ptr<UsbIterator> iterator;
    {
      std::lock_guard lock(registry->mutex_);
      const auto found = registry->matchers_.find(id);
      if (found == registry->matchers_.end()) return;
      callback = found->second.callback;
      iterator = found->second.iterator;
    }
    callback(iterator);
  });
}

void SimulatedRegistry::deliverTermination(UsbNotification id) {
  loop_.post([weak = std::weak_ptr<SimulatedRegistry*>(self_), id] {
    const auto self = weak.lock();
    if (!self) return;
    SimulatedRegistry* registry = *self;
    InterestCallback callback;
    UsbService service = 0;
    {
      std::lock_guard lock(registry->mutex_);
      const auto found = registry->interests_.find(id);
      if (found == registry->interests_.end()) return;
      callback = found->second.callback;
      service = found->second.service;
    }
    callback(service, kMessageServiceIsTerminated);
  });
}

std::optional<UsbMatching> SimulatedRegistry::serviceMatching(const std::string& className) {
  std::lock_guard lock(mutex_);
  if (matchingFails_) return std::nullopt;
  UsbMatching matching;
  matching.className = className;
  return matching;
}

std::shared_ptr<UsbIterator> SimulatedRegistry::addMatchingNotification(const UsbMatching& matching,
                                                                        MatchCallback callback,
                                                                        UsbNotification* notification) {
  std::lock_guard lock(mutex_);
  auto iterator = std::make_shared<UsbIterator>();
  for (const auto& [id, stored] : entries_) {
    if (matches(stored.node, matching)) iterator->append(id);
  }
  const UsbNotification id = nextNotification_++;
  matchers_[id] = Matcher{matching, std::move(callback), iterator};
  if (notification) *notification = id;
  return iterator;
}

int32_t SimulatedRegistry::addInterestNotification(UsbService service, InterestCallback callback,
                                                   UsbNotification* notification) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  if (found == entries_.end()) return kNoDevice;
  if (found->second.node.interestResult != 0) return found->second.node.interestResult;
  const UsbNotification id = nextNotification_++;
  interests_[id] = Interest{service, std::move(callback)};
  *notification = id;
  return 0;
}

void SimulatedRegistry::releaseNotification(UsbNotification notification) {
  std::lock_guard lock(mutex_);
  matchers_.erase(notification);
  interests_.erase(notification);
}

std::optional<std::string> SimulatedRegistry::name(UsbService service) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  if (found == entries_.end()) return std::nullopt;
  return found->second.node.name;
}

UsbDeviceInterface SimulatedRegistry::deviceInterface(UsbService service) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  if (found == entries_.end()) {
    UsbDeviceInterface gone;
    gone.plugInResult = kNoDevice;
    return gone;
  }
  return found->second.node.usb;
}

int32_t SimulatedRegistry::properties(UsbService service, UsbProperties* out) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  if (found == entries_.end()) return kNoDevice;
  if (found->second.node.propertiesResult != 0) return found->second.node.propertiesResult;
  *out = found->second.node.properties;
  return 0;
}

UsbService SimulatedRegistry::parent(UsbService service) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  return found == entries_.end() ? 0 : found->second.parent;
}

int32_t SimulatedRegistry::children(UsbService service, std::vector<UsbService>* out) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  if (found == entries_.end()) return kNoDevice;
  if (found->second.node.childrenResult != 0) return found->second.node.childrenResult;
  *out = found->second.children;
  return 0;
}

}  // namespace bx
