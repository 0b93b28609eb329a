/*
 * Keeps a device tree as a flat map from id to entry, linked by parent and child ids, and answers
 * queries from it. plug and unplug change the map under mutex_, collect the notifications that are
 * due and post them to the main loop after unlocking. A posted delivery looks its registration up
 * again, copies it and calls back without the lock, so a callback may call the registry. Queries
 * lock for their own duration and hand out copies.
 */
#include "link/simulated_registry.h"

namespace bx {

// The root keeps the default parent 0, which is what ends a walk up the tree.
SimulatedRegistry::SimulatedRegistry(MainLoop& loop) : loop_(loop) {
  Stored root;
  root.node.className = "IOPlatformExpertDevice";
  root.node.name = "Root";
  root.node.properties = {{"IOClass", "IOPlatformExpertDevice"}};
  entries_[kRoot] = std::move(root);
}

// Built from the innermost entry outwards, because each one is moved into its parent's children.
// Plugged into a fresh registry, the device gets id 2, its interface 3 and the serial client 4.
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

// The caller holds mutex_ and has checked that parent exists. The id is taken before the
// recursion, which is what makes the numbering pre-order.
UsbService SimulatedRegistry::insert(UsbService parent, const Entry& entry, std::vector<UsbService>& added) {
  const UsbService id = nextService_++;
  Stored stored;
  stored.node = entry.node;
  stored.parent = parent;
  // The decimal text is added to the stored copy only; an id of 0x0010 reads as "16". The caller's
  // entry stays as it was.
  if (entry.node.className == kUsbHostDeviceClass) {
    stored.node.properties["idVendor"] = std::to_string(entry.node.idVendor);
    stored.node.properties["idProduct"] = std::to_string(entry.node.idProduct);
  }
  // Must be stored before the children are inserted: each of them adds its id to this entry's
  // list, and a later assignment would overwrite that list.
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
    // The whole subtree is in the map before anything is matched. A matching id goes into the
    // matcher's iterator at once, under the lock, but a delivery is due only when append returns
    // true.
    for (const UsbService id : added) {
      for (auto& [notification, matcher] : notifications_.matchers) {
        if (matches(entries_[id].node, matcher.matching) && matcher.iterator->append(id)) {
          due.push_back(notification);
        }
      }
    }
  }
  // Posted after the lock is released, since a delivery takes mutex_ itself.
  for (const UsbNotification notification : due) deliverMatch(notification);
  return top;
}

void SimulatedRegistry::unplug(UsbService service) {
  std::vector<UsbNotification> due;
  {
    std::lock_guard lock(mutex_);
    // The root cannot be removed, and an unknown or already removed id is ignored.
    if (service == kRoot || !entries_.count(service)) return;
    auto& siblings = entries_[entries_[service].parent].children;
    std::erase(siblings, service);
    // A work list instead of recursion, taken from the back: an entry 2 with children 3 and 4 is
    // removed in the order 2, 4, 3, and its subscribers are notified in that order.
    std::vector<UsbService> pending{service};
    while (!pending.empty()) {
      const UsbService id = pending.back();
      pending.pop_back();
      const auto found = entries_.find(id);
      // The child ids are copied out before the erase destroys the list that holds them.
      pending.insert(pending.end(), found->second.children.begin(), found->second.children.end());
      entries_.erase(found);
      for (const auto& [notification, interest] : notifications_.interests) {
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

void SimulatedRegistry::post(std::function<void(SimulatedRegistry&)> deliver) {
  // The task holds only a weak reference, so a queued delivery does not keep self_ alive. The lock
  // guards the pointer and not the registry, which therefore must not be destroyed while a
  // delivery is running.
  loop_.post([weak = std::weak_ptr<SimulatedRegistry*>(self_), deliver = std::move(deliver)] {
    if (const auto self = weak.lock()) deliver(**self);
  });
}

// Both deliveries look the registration up when they run, so a release on
// the main thread in the meantime silences them.
void SimulatedRegistry::deliverMatch(UsbNotification id) {
  post([id](SimulatedRegistry& registry) {
    std::unique_lock lock(registry.mutex_);
    const auto found = registry.notifications_.matchers.find(id);
    if (found == registry.notifications_.matchers.end()) return;
    // A copy, because the callback runs unlocked and may release this very registration. mutex_ is
    // not recursive, so calling back with it held would deadlock on the first query.
    const auto matcher = found->second;
    lock.unlock();
    matcher.callback(matcher.iterator);
  });
}

void SimulatedRegistry::deliverTermination(UsbNotification id) {
  post([id](SimulatedRegistry& registry) {
    std::unique_lock lock(registry.mutex_);
    const auto found = registry.notifications_.interests.find(id);
    if (found == registry.notifications_.interests.end()) return;
    const auto interest = found->second;
    lock.unlock();
    // The entry has left the map by now: a callback that asks for its properties gets kNoDevice,
    // and its parent reads as 0.
    interest.callback(interest.service, kMessageServiceIsTerminated);
  });
}

std::optional<UsbMatching> SimulatedRegistry::serviceMatching(const std::string& className) {
  std::lock_guard lock(mutex_);
  if (matchingFails_) return std::nullopt;
  UsbMatching matching;
  matching.className = className;
  return matching;
}

// Entries already present go into the returned iterator without a callback, so the caller has to
// drain it to learn of them. Filling it and adding the matcher under one lock means that a
// concurrent plug is seen either here or as an arrival.
std::shared_ptr<UsbIterator> SimulatedRegistry::addMatchingNotification(const UsbMatching& matching,
                                                                        MatchCallback callback,
                                                                        UsbNotification* notification) {
  std::lock_guard lock(mutex_);
  auto iterator = std::make_shared<UsbIterator>();
  for (const auto& [id, stored] : entries_) {
    if (matches(stored.node, matching)) iterator->append(id);
  }
  // The matcher and the caller share one iterator; later arrivals are appended to the same object.
  const UsbNotification id = notifications_.addMatcher({matching, std::move(callback), iterator});
  if (notification) *notification = id;
  return iterator;
}

// On failure *notification is left untouched, so it means something only when 0 is returned.
int32_t SimulatedRegistry::addInterestNotification(UsbService service, InterestCallback callback,
                                                   UsbNotification* notification) {
  std::lock_guard lock(mutex_);
  const Node* node = find(service);
  if (!node) return kNoDevice;
  if (node->interestResult != 0) return node->interestResult;
  *notification = notifications_.addInterest(service, std::move(callback));
  return 0;
}

void SimulatedRegistry::releaseNotification(UsbNotification notification) {
  std::lock_guard lock(mutex_);
  notifications_.release(notification);
}

// The pointer leads into entries_ and holds only while the caller keeps the lock, as unplug may
// erase the entry.
const SimulatedRegistry::Node* SimulatedRegistry::find(UsbService service) const {
  const auto found = entries_.find(service);
  return found == entries_.end() ? nullptr : &found->second.node;
}

std::optional<std::string> SimulatedRegistry::name(UsbService service) {
  std::lock_guard lock(mutex_);
  const Node* node = find(service);
  return node ? node->name : std::nullopt;
}

UsbDeviceInterface SimulatedRegistry::deviceInterface(UsbService service) {
  std::lock_guard lock(mutex_);
  if (const Node* node = find(service)) return node->usb;
  UsbDeviceInterface gone;
  // The error is put into the first step's result, where a caller that checks the steps in order
  // meets it before reading the other fields.
  gone.plugInResult = kNoDevice;
  return gone;
}

int32_t SimulatedRegistry::properties(UsbService service, UsbProperties* out) {
  std::lock_guard lock(mutex_);
  const Node* node = find(service);
  if (!node) return kNoDevice;
  if (node->propertiesResult != 0) return node->propertiesResult;
  *out = node->properties;
  return 0;
}

// 0 answers both for the root and for an entry that is gone; a climbing caller stops in either
// case.
UsbService SimulatedRegistry::parent(UsbService service) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  return found == entries_.end() ? 0 : found->second.parent;
}

int32_t SimulatedRegistry::children(UsbService service, std::vector<UsbService>* out) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(service);
  if (found == entries_.end()) return kNoDevice;
  // A preset error is returned before *out is written, so the caller's list keeps its contents.
  if (found->second.node.childrenResult != 0) return found->second.node.childrenResult;
  *out = found->second.children;
  return 0;
}

}  // namespace bx
