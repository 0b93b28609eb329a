#pragma once
// An in-memory device registry. Tests, the simulator's users and the demo
// mode plug subtrees in and pull them out; arrivals and removals are
// delivered on the main loop like those of a real registry. Every entry can
// be told to fail the query a test needs to fail.
#include <map>
#include <mutex>
#include <vector>

#include "link/usb_registry.h"
#include "platform/main_loop.h"

namespace bx {

class SimulatedRegistry : public UsbRegistry {
 public:
  struct Node {
    std::string className;
    std::optional<std::string> name;  // nothing: the name cannot be read
    UsbProperties properties;
    // Matched against the criteria when className is kUsbHostDeviceClass,
    // and shown as properties "idVendor" / "idProduct" (decimal).
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    UsbDeviceInterface usb;  // what deviceInterface() answers
    int32_t propertiesResult = 0;
    int32_t childrenResult = 0;
    int32_t interestResult = 0;
  };
  struct Entry {
    Node node;
    std::vector<Entry> children;
  };

  // What a query about an entry that is gone answers.
  static constexpr int32_t kNoDevice = static_cast<int32_t>(0xE00002C0u);

  explicit SimulatedRegistry(MainLoop& loop);

  UsbService root() const { return kRoot; }
  // Adds a subtree below parent and announces every matching USB device in
  // it. Ids are handed out one by one in pre-order, so the entries of the
  // subtree are the returned id and the ids that follow it. 0 when parent
  // is unknown.
  UsbService plug(UsbService parent, const Entry& tree);
  // Removes the entry with its subtree; interest subscribers of each removed
  // entry hear kMessageServiceIsTerminated.
  void unplug(UsbService service);
  // Makes serviceMatching fail.
  void setMatchingFails(bool fails);

  // A BX340 as the host shows it: a USB device with an interface whose
  // serial client publishes calloutPath.
  static Entry instrument(const std::string& calloutPath, uint16_t vendorId = BX_USB_VENDOR_ID,
                          uint16_t productId = BX_USB_PRODUCT_ID, uint32_t locationId = 0x01100000);
  // The instrument plugged in below the root.
  UsbService plugInstrument(const std::string& calloutPath, uint16_t vendorId = BX_USB_VENDOR_ID,
                            uint16_t productId = BX_USB_PRODUCT_ID);

  // UsbRegistry.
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
  static constexpr UsbService kRoot = 1;
  struct Stored {
    Node node;
    UsbService parent = 0;
    std::vector<UsbService> children;
  };

  UsbService insert(UsbService parent, const Entry& entry, std::vector<UsbService>& added);
  bool matches(const Node& node, const UsbMatching& matching) const;
  // Callers hold mutex_. Null when the entry is gone.
  const Node* find(UsbService service) const;
  // Runs deliver on the main loop unless the registry is gone by then.
  void post(std::function<void(SimulatedRegistry&)> deliver);
  void deliverMatch(UsbNotification id);
  void deliverTermination(UsbNotification id);

  MainLoop& loop_;
  // Deliveries still queued on the loop when the registry goes do nothing.
  std::shared_ptr<SimulatedRegistry*> self_ = std::make_shared<SimulatedRegistry*>(this);
  mutable std::mutex mutex_;
  std::map<UsbService, Stored> entries_;
  UsbNotifications notifications_;
  UsbService nextService_ = kRoot + 1;
  bool matchingFails_ = false;
};

}  // namespace bx
