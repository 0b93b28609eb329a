// USB discovery over the in-memory registry: what is counted, what is
// examined, the order in which the registry is searched, and the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/simulated_registry.h"
#include "link/usb_discovery.h"
#include "platform/manual_loop.h"
#include "support/test_env.h"

namespace bx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Entry = SimulatedRegistry::Entry;

Entry hub(const std::string& name) {
  Entry entry;
  entry.node.className = "IOUSBHostDevice";  // a hub is a USB device too, of other IDs
  entry.node.name = name;
  entry.node.idVendor = 0x1d6b;
  entry.node.idProduct = 0x0002;
  entry.node.properties = {{"IOClass", "AppleUSBHub"}};
  return entry;
}

// A USB device without a serial function.
Entry bareDevice() {
  Entry device = SimulatedRegistry::instrument("/dev/unused");
  device.children.clear();
  return device;
}

class UsbDiscoveryTest : public ::testing::Test {
 protected:
  void TearDown() override { discovery_.reset(); }

  void start(bool withController = true) {
    UsbDiscovery::OpenPort open;
    if (withController) {
      open = [this](const std::string& path, unsigned baud) {
        std::lock_guard lock(mutex_);
        opens_.emplace_back(path, baud);
        const auto found = openErrors_.find(path);
        return found == openErrors_.end() ? std::string() : found->second;
      };
    }
    discovery_ = std::make_unique<UsbDiscovery>(registry_, DiscoverySettings{0x1209, 0x0001, 0}, open,
                                                deviceExist_, initialRunning_);
    discovery_->InitDevice();
    settle();
  }
  // Delivers the registry's notifications and lets the scans they start end.
  void settle() {
    loop_.drain();
    discovery_->waitIdle();
    loop_.drain();
  }

  std::vector<std::string> lines() { return log_.lines(); }
  std::vector<std::string> linesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> openedPaths() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, baud] : opens_) paths.push_back(path);
    return paths;
  }
  void clearLines() { log_.clear(); }

  test::LogCapture log_;
  ManualLoop loop_;
  SimulatedRegistry registry_{loop_};
  std::atomic<int> deviceExist_{0};
  std::atomic<bool> initialRunning_{true};
  std::map<std::string, std::string> openErrors_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, unsigned>> opens_;
  std::unique_ptr<UsbDiscovery> discovery_;
};

TEST_F(UsbDiscoveryTest, instrument_present_at_startup_is_counted_but_not_examined) {
  const UsbService device = registry_.plugInstrument("/dev/ttyACM0");
  start();

  EXPECT_EQ(deviceExist_.load(), 1);
  EXPECT_FALSE(initialRunning_.load());
  EXPECT_TRUE(openedPaths().empty());
  EXPECT_THAT(lines(), ElementsAre("Looking for devices matching vendor ID=0x1209 and product ID=0x1.",
                                   "Device added."));

  // No interest was registered for it: its removal goes unnoticed.
  registry_.unplug(device);
  settle();
  EXPECT_EQ(deviceExist_.load(), 1);
  EXPECT_TRUE(linesStartingWith("Device removed.").empty());
}

TEST_F(UsbDiscoveryTest, instrument_plugged_in_later_is_opened_at_9600_and_unplugging_uncounts_it) {
  start();
  ASSERT_FALSE(initialRunning_.load());
  clearLines();

  const UsbService device = registry_.plugInstrument("/dev/ttyACM0");
  settle();

  EXPECT_EQ(deviceExist_.load(), 1);
  {
    std::lock_guard lock(mutex_);
    EXPECT_THAT(opens_, ElementsAre(std::make_pair(std::string("/dev/ttyACM0"), 9600u)));
  }
  // The device's parent is the root, so the root's subtree is searched
  // depth-first: device, its interface, the serial client.
  const auto iface = device + 1, serial = device + 2;
  char parentLine[64], ifaceLine[64], serialLine[64];
  std::snprintf(parentLine, sizeof parentLine, "parent=0x%08x,object=0x%08x,result=", 1u, device);
  std::snprintf(ifaceLine, sizeof ifaceLine, "parent=0x%08x,object=0x%08x,result=", device, iface);
  std::snprintf(serialLine, sizeof serialLine, "parent=0x%08x,object=0x%08x,result=", iface, serial);
  const auto log = lines();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "Device added.");
  EXPECT_EQ(log[1], "deviceName:BX340");
  EXPECT_EQ(log[2], "Location ID: 0x1100000");
  EXPECT_THAT(log[3], HasSubstr(parentLine));
  EXPECT_THAT(log[4], HasSubstr(ifaceLine));
  EXPECT_EQ(log[5], std::string(serialLine) + "{IOCalloutDevice = /dev/ttyACM0; IOClass = IOSerialBSDClient}");
  EXPECT_EQ(log[6], "serial port name is /dev/ttyACM0");
  // The device's own properties, then those of each ancestor searched.
  EXPECT_EQ(log[7], "GetDeviceInfomation:0x00000002 = ({IOClass = IOUSBHostDevice; USB Product Name = BX340; "
                    "idProduct = 1; idVendor = 4617}, {IOClass = IOPlatformExpertDevice})");

  clearLines();
  registry_.unplug(device);
  settle();
  EXPECT_EQ(deviceExist_.load(), 0);
  EXPECT_THAT(lines(), ElementsAre("Device removed.", "deviceName:BX340,locationID:0x1100000"));
}

TEST_F(UsbDiscoveryTest, subtree_without_callout_is_searched_ancestor_by_ancestor_up_to_the_root) {
  start();
  const UsbService outer = registry_.plug(registry_.root(), hub("outer"));
  const UsbService inner = registry_.plug(outer, hub("inner"));
  settle();  // the hubs are of other IDs: not counted
  ASSERT_EQ(deviceExist_.load(), 0);
  clearLines();

  const UsbService device = registry_.plug(inner, bareDevice());
  settle();

  EXPECT_EQ(deviceExist_.load(), 1);
  EXPECT_TRUE(openedPaths().empty());
  // Each step up searches the whole subtree of that ancestor again.
  std::vector<std::string> visits;
  for (const auto& line : linesStartingWith("parent=")) visits.push_back(line.substr(0, line.find(",result=")));
  auto visit = [](UsbService parent, UsbService child) {
    char text[48];
    std::snprintf(text, sizeof text, "parent=0x%08x,object=0x%08x", parent, child);
    return std::string(text);
  };
  EXPECT_THAT(visits, ElementsAre(visit(inner, device),                                          // inner's subtree
                                  visit(outer, inner), visit(inner, device),                     // outer's subtree
                                  visit(1, outer), visit(outer, inner), visit(inner, device)));  // the root's
  const auto summary = linesStartingWith("GetDeviceInfomation:");
  ASSERT_EQ(summary.size(), 1u);
  // The device's own properties and those of its three ancestors.
  EXPECT_EQ(std::count(summary[0].begin(), summary[0].end(), '{'), 4);

  // The search opened nothing, but the device was examined: it is watched.
  registry_.unplug(device);
  settle();
  EXPECT_EQ(deviceExist_.load(), 0);
}

TEST_F(UsbDiscoveryTest, failed_open_goes_on_with_the_next_child_then_the_next_ancestor) {
  // root -> hub -> instrument -> interface -> {a, b}   and   root -> other -> interface -> c
  Entry instrument = SimulatedRegistry::instrument("/dev/a");
  Entry second = instrument.children[0].children[0];
  second.node.properties[kCalloutDeviceKey] = "/dev/b";
  instrument.children[0].children.push_back(second);
  Entry other = SimulatedRegistry::instrument("/dev/c", 0x0403, 0x6001);
  openErrors_["/dev/a"] = "Error: couldn't open serial port";
  openErrors_["/dev/b"] = "Error: couldn't obtain lock on serial port";
  start();
  registry_.plug(registry_.root(), other);
  const UsbService hubId = registry_.plug(registry_.root(), hub("hub"));
  settle();

  registry_.plug(hubId, instrument);
  settle();

  EXPECT_THAT(openedPaths(), ElementsAre("/dev/a", "/dev/b", "/dev/c"));
  EXPECT_EQ(deviceExist_.load(), 1);
}

TEST_F(UsbDiscoveryTest, instruments_plugged_together_are_examined_in_arrival_order) {
  start();
  registry_.plugInstrument("/dev/first");
  registry_.plugInstrument("/dev/second");
  settle();
  // The first search opens the first node found from the root; the second
  // instrument's own search then opens the first node again.
  EXPECT_EQ(deviceExist_.load(), 2);
  EXPECT_THAT(openedPaths(), ElementsAre("/dev/first", "/dev/first"));
  EXPECT_THAT(linesStartingWith("deviceName:"), ElementsAre("deviceName:BX340", "deviceName:BX340"));
}

struct ExaminationFault {
  const char* name;
  void (*apply)(SimulatedRegistry::Node&);
  const char* line;
  bool searched;  // the port search still runs
};

class UsbDiscoveryFaultTest : public UsbDiscoveryTest,
                              public ::testing::WithParamInterface<ExaminationFault> {};

TEST_P(UsbDiscoveryFaultTest, failed_examination_step_is_logged_and_leaves_the_device_counted) {
  start();
  Entry device = SimulatedRegistry::instrument("/dev/ttyACM0");
  GetParam().apply(device.node);
  const UsbService id = registry_.plug(registry_.root(), device);
  settle();

  EXPECT_EQ(deviceExist_.load(), 1);
  const auto log = lines();
  EXPECT_NE(std::find(log.begin(), log.end(), GetParam().line), log.end()) << GetParam().line;
  EXPECT_EQ(openedPaths().size(), GetParam().searched ? 1u : 0u);

  // None of these registered interest, so the count stays.
  registry_.unplug(id);
  settle();
  EXPECT_EQ(deviceExist_.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UsbDiscoveryFaultTest,
    ::testing::Values(
        ExaminationFault{"plugin", [](SimulatedRegistry::Node& n) { n.usb.plugInResult = static_cast<int32_t>(0xE00002BE); },
                         "IOCreatePlugInInterfaceForService returned 0xe00002be.", false},
        ExaminationFault{"query", [](SimulatedRegistry::Node& n) { n.usb.queryResult = -2147467262; },
                         "QueryInterface returned -2147467262.", false},
        ExaminationFault{"location", [](SimulatedRegistry::Node& n) { n.usb.locationResult = 0x2c0; },
                         "GetLocationID returned 0x000002c0.", false},
        ExaminationFault{"interest", [](SimulatedRegistry::Node& n) { n.interestResult = 0x2c7; },
                         "IOServiceAddInterestNotification returned 0x000002c7.", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbDiscoveryTest, unreadable_entries_are_logged_and_passed_over) {
  // root -> device (own properties unreadable, name unreadable)
  //           -> interface A (children unreadable)
  //           -> interface B -> client (properties unreadable)
  //                          -> client (callout not a usable path)
  //                          -> client /dev/ttyACM0
  Entry device = SimulatedRegistry::instrument("/dev/ttyACM0");
  device.node.name.reset();
  Entry good = device.children[0];
  device.children[0].node.childrenResult = -536870206;
  Entry unreadable = good.children[0];
  unreadable.node.propertiesResult = 7;
  Entry bogus = good.children[0];
  bogus.node.properties[kCalloutDeviceKey] = "../../etc/passwd";
  good.children.insert(good.children.begin(), {unreadable, bogus});
  device.children.push_back(good);
  start();

  const UsbService id = registry_.plug(registry_.root(), device);
  settle();

  EXPECT_THAT(openedPaths(), ElementsAre("/dev/ttyACM0"));
  const auto log = lines();
  auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  char err[80], bogusLine[64];
  std::snprintf(err, sizeof err, "GetChildDeviceInfomation err -536870206, device 0x%08x", id + 1);
  std::snprintf(bogusLine, sizeof bogusLine, "serial port is null. device 0x%08x", id + 5);
  EXPECT_TRUE(has("deviceName:"));
  EXPECT_TRUE(has(err));
  EXPECT_TRUE(has("GetChildDeviceInfomation state 7, result (nil)"));
  EXPECT_TRUE(has(bogusLine));
}

TEST_F(UsbDiscoveryTest, unreadable_device_properties_are_logged_and_left_out_of_the_summary) {
  Entry device = SimulatedRegistry::instrument("/dev/ttyACM0");
  device.node.propertiesResult = -3;
  start();
  registry_.plug(registry_.root(), device);
  settle();
  EXPECT_THAT(linesStartingWith("GetDeviceInfomation:"),
              ElementsAre("GetDeviceInfomation:result -3",
                          "GetDeviceInfomation:0x00000002 = ({IOClass = IOPlatformExpertDevice})"));
}

TEST_F(UsbDiscoveryTest, failed_matching_disables_discovery) {
  registry_.setMatchingFails(true);
  start();
  registry_.plugInstrument("/dev/ttyACM0");
  settle();
  EXPECT_THAT(lines(), ElementsAre("Looking for devices matching vendor ID=0x1209 and product ID=0x1.",
                                   "IOServiceMatching returned NULL."));
  EXPECT_EQ(deviceExist_.load(), 0);
}

TEST_F(UsbDiscoveryTest, missing_controller_stops_the_scan_before_counting) {
  start(/*withController=*/false);
  registry_.plugInstrument("/dev/ttyACM0");
  settle();
  // The start-up scan stops before draining its batch, which leaves the
  // notification unarmed: later arrivals are not even counted.
  EXPECT_EQ(linesStartingWith("tViewController is null.").size(), 1u);
  EXPECT_EQ(deviceExist_.load(), 0);
}

TEST_F(UsbDiscoveryTest, destroying_discovery_does_not_wait_out_a_search) {
  // A pause of a minute per searched service: destruction must cut it short.
  std::atomic<bool> opened{false};
  discovery_ = std::make_unique<UsbDiscovery>(
      registry_, DiscoverySettings{0x1209, 0x0001, 60000},
      [&](const std::string&, unsigned) {
        opened = true;
        return std::string("Error: couldn't open serial port");
      },
      deviceExist_, initialRunning_);
  discovery_->InitDevice();
  discovery_->waitIdle();
  registry_.plugInstrument("/dev/ttyACM0");
  ASSERT_TRUE(loop_.runUntil([&] { return opened.load(); }, 10000));
  discovery_.reset();  // hangs here for minutes if the pause ignores the stop
  loop_.drain();
}

// A registry that delivers a removal once more after the release, as a host
// registry racing its own dispatch might: discovery must find no record,
// not touch the one it freed.
class LateDeliveringRegistry : public SimulatedRegistry {
 public:
  using SimulatedRegistry::SimulatedRegistry;
  int32_t addInterestNotification(UsbService service, InterestCallback callback,
                                  UsbNotification* notification) override {
    kept.push_back(callback);
    return SimulatedRegistry::addInterestNotification(service, std::move(callback), notification);
  }
  std::vector<InterestCallback> kept;
};

TEST(UsbDiscoveryRecords, a_removal_delivered_after_the_release_finds_nothing) {
  test::LogCapture log;
  ManualLoop loop;
  LateDeliveringRegistry registry(loop);
  std::atomic<int> deviceExist{0};
  std::atomic<bool> initialRunning{true};
  UsbDiscovery discovery(registry, DiscoverySettings{0x1209, 0x0001, 0},
                         [](const std::string&, unsigned) { return std::string(); }, deviceExist, initialRunning);
  discovery.InitDevice();
  discovery.waitIdle();
  const UsbService device = registry.plugInstrument("/dev/ttyACM0");
  loop.drain();
  discovery.waitIdle();
  ASSERT_EQ(deviceExist.load(), 1);
  ASSERT_EQ(registry.kept.size(), 1u);

  registry.unplug(device);
  loop.drain();
  ASSERT_EQ(deviceExist.load(), 0);
  registry.kept[0](device, kMessageServiceIsTerminated);  // the stale delivery
  EXPECT_EQ(deviceExist.load(), 0);
  EXPECT_EQ(log.count("Device removed."), 1u);
}

TEST(ParseUsbId, accepts_hex_with_or_without_prefix) {
  EXPECT_EQ(parseUsbId("1209"), 0x1209);
  EXPECT_EQ(parseUsbId("0x0001"), 0x0001);
  EXPECT_EQ(parseUsbId("0XfFfF"), 0xffff);
  EXPECT_EQ(parseUsbId("1"), 0x0001);
  for (const char* bad : {"", "0x", "12345", "12g4", "-1", "0x-1", " 1209"}) {
    EXPECT_EQ(parseUsbId(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace bx
