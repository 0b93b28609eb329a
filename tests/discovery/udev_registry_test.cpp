// Discovery through libudev against a umockdev testbed: a fake USB device
// with the configured IDs, its CDC interface and a pty-backed ttyACM0. The
// process runs under the umockdev preload (ctest sets it), which serves the
// testbed as /sys and /dev and delivers its uevents to udev monitors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/view_controller.h"
#include "link/usb_discovery.h"
#include "fake/recording_window.h"
#include "registry/linux/udev_registry.h"
#include "platform/manual_loop.h"
#include "platform/unique_fd.h"
#include "protocol/link_state.h"
#include "sim/instrument.h"
#include "support/test_env.h"

#if BX_HAVE_UMOCKDEV
#include <umockdev.h>
#endif

namespace bx {
namespace {

TEST(UdevLocation, packs_bus_and_port_path_into_nibbles) {
  const std::vector<std::tuple<unsigned, const char*, uint32_t>> cases = {
      {1, "0", 0x01000000},            // a root hub
      {1, "4", 0x01400000},
      {2, "1.4.2", 0x02142000},
      {3, "1.2.3.4.5.6", 0x03123456},
      {3, "1.2.3.4.5.6.7", 0x03123456},  // past the sixth tier
      {1, "16.2", 0x01f20000},         // a port above 15
      {0x1ff, "1", 0xff100000},        // the bus keeps its low byte
  };
  for (const auto& [bus, path, location] : cases) {
    EXPECT_EQ(UdevRegistry::locationFromPath(bus, path), location) << bus << " " << path;
  }
}

#if BX_HAVE_UMOCKDEV

constexpr const char* kRootHub =
    "P: /devices/pci0000:00/0000:00:14.0\n"
    "E: SUBSYSTEM=pci\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "A: idVendor=1d6b\n"
    "A: idProduct=0002\n"
    "A: busnum=1\n"
    "A: devpath=0\n"
    "A: product=xHCI Host Controller\n";

constexpr const char* kInstrumentPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
constexpr const char* kInstrument =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "A: idVendor=1209\n"
    "A: idProduct=0001\n"
    "A: busnum=1\n"
    "A: devpath=4\n"
    "A: product=BX340\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_interface\n"
    "E: DRIVER=cdc_acm\n"
    "A: bInterfaceClass=02\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/tty/ttyACM0\n"
    "N: ttyACM0\n"
    "E: SUBSYSTEM=tty\n"
    "E: DEVNAME=/dev/ttyACM0\n";

// A USB serial adapter of other IDs on the same hub: never counted.
constexpr const char* kOtherPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
constexpr const char* kOther =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "A: idVendor=0403\n"
    "A: idProduct=6001\n"
    "A: busnum=1\n"
    "A: devpath=2\n";

// ioctls on a testbed node go to the testbed; this handler runs each one on
// the real pty, so TIOCEXCL and the termios requests behave as on a tty.
gboolean passThroughIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  int err = 0;
  const int result = umockdev_ioctl_client_execute(client, &err, nullptr);
  umockdev_ioctl_client_complete(client, result, err);
  return TRUE;
}

class Testbed {
 public:
  Testbed() : testbed_(umockdev_testbed_new()), ioctl_(umockdev_ioctl_base_new()) {
    g_signal_connect(ioctl_, "handle-ioctl", G_CALLBACK(passThroughIoctl), nullptr);
  }
  ~Testbed() {
    g_object_unref(testbed_);
    g_object_unref(ioctl_);
  }
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;

  bool active() const { return umockdev_in_mock_environment(); }
  void add(const char* devices) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, devices, &error)) << error->message;
  }
  void attachPassThrough(const char* devnode) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed_, devnode, ioctl_, &error)) << error->message;
  }
  void uevent(const char* syspath, const char* action) { umockdev_testbed_uevent(testbed_, syspath, action); }
  // The master side of a pty-backed node; owned by the testbed.
  int master(const char* devnode) { return umockdev_testbed_get_dev_fd(testbed_, devnode); }

 private:
  UMockdevTestbed* testbed_;
  UMockdevIoctlBase* ioctl_;
};

// Copies bytes both ways between the testbed's pty master and the
// simulator's pty, so the simulator answers on the node the application
// opens.
class Relay {
 public:
  Relay(int master, const std::string& simulatorSlave)
      : master_(master), slave_(::open(simulatorSlave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    int stop[2];
    if (::pipe(stop) == 0) {
      stopRead_.reset(stop[0]);
      stopWrite_.reset(stop[1]);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    [[maybe_unused]] const ssize_t written = ::write(stopWrite_.get(), "x", 1);
    thread_.join();
  }
  bool ok() const { return master_ >= 0 && slave_ && stopRead_; }

 private:
  void run() {
    pollfd fds[3] = {{master_, POLLIN, 0}, {slave_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
    char buffer[65536];
    for (;;) {
      if (poll(fds, 3, -1) < 0) return;
      if (fds[2].revents) return;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t sent = 0; sent < n;) {
          const ssize_t w = ::write(fds[1 - i].fd, buffer + sent, n - sent);
          if (w <= 0) return;
          sent += w;
        }
      }
    }
  }

  int master_;
  UniqueFd slave_;
  UniqueFd stopRead_, stopWrite_;
  std::thread thread_;
};

class UdevDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testbed_.active()) {
      GTEST_SKIP() << "not running under the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); "
                      "run through ctest";
    }
    testbed_.add(kRootHub);
  }
  void TearDown() override {
    for (int fd : opened_) ::close(fd);
  }

  // The controller's open, reduced to what shows that the node is the
  // instrument's serial port: exclusive, raw.
  std::string openPort(const std::string& path, unsigned baud) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios attrs{};
    if (fd < 0 || ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &attrs) != 0) {
      if (fd >= 0) ::close(fd);
      return "Error: couldn't open serial port";
    }
    cfmakeraw(&attrs);
    tcsetattr(fd, TCSANOW, &attrs);
    std::lock_guard lock(mutex_);
    opens_.emplace_back(path, baud);
    opened_.push_back(fd);
    return "";
  }
  size_t openCount() {
    std::lock_guard lock(mutex_);
    return opens_.size();
  }
  // Discovery with the open above and no pause, past its start-up scan.
  std::unique_ptr<UsbDiscovery> startDiscovery(UsbRegistry& registry) {
    auto discovery = std::make_unique<UsbDiscovery>(
        registry, DiscoverySettings{0x1209, 0x0001, 0},
        [this](const std::string& path, unsigned baud) { return openPort(path, baud); }, deviceExist_,
        initialRunning_);
    discovery->InitDevice();
    discovery->waitIdle();
    return discovery;
  }
  bool waitForOpens(UsbDiscovery& discovery, size_t count) {
    return loop_.runUntil(
        [&] {
          discovery.waitIdle();
          return openCount() == count;
        },
        5000);
  }

  // Declared first: the testbed outlives everything that reads it.
  Testbed testbed_;
  ManualLoop loop_;
  test::LogCapture log_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, unsigned>> opens_;
  std::vector<int> opened_;
  std::atomic<int> deviceExist_{0};
  std::atomic<bool> initialRunning_{true};
};

TEST_F(UdevDiscoveryTest, instrument_present_at_startup_is_counted_but_not_opened) {
  testbed_.add(kInstrument);
  UdevRegistry registry(loop_);
  const auto discovery = startDiscovery(registry);

  EXPECT_EQ(deviceExist_.load(), 1);
  EXPECT_FALSE(initialRunning_.load());
  EXPECT_EQ(openCount(), 0u);
  EXPECT_EQ(log_.count("Device added."), 1u);
}

TEST_F(UdevDiscoveryTest, add_event_opens_the_tty_child_and_remove_event_uncounts) {
  UdevRegistry registry(loop_);
  const auto discovery = startDiscovery(registry);
  ASSERT_EQ(deviceExist_.load(), 0);

  testbed_.add(kOther);
  testbed_.add(kInstrument);
  testbed_.attachPassThrough("/dev/ttyACM0");
  testbed_.uevent(kOtherPath, "add");
  testbed_.uevent(kInstrumentPath, "add");
  testbed_.uevent(kInstrumentPath, "bind");  // not a second arrival
  ASSERT_TRUE(waitForOpens(*discovery, 1));
  loop_.runUntil([] { return false; }, 300);  // let any stray event through
  discovery->waitIdle();

  EXPECT_EQ(deviceExist_.load(), 1);
  {
    std::lock_guard lock(mutex_);
    EXPECT_THAT(opens_, ::testing::ElementsAre(std::make_pair(std::string("/dev/ttyACM0"), 9600u)));
  }
  EXPECT_TRUE(log_.contains("deviceName:BX340"));
  EXPECT_TRUE(log_.contains("Location ID: 0x1400000"));
  EXPECT_TRUE(log_.contains("serial port name is /dev/ttyACM0"));

  // What goes into the opened node comes out of the testbed's pty master.
  const int master = testbed_.master("/dev/ttyACM0");
  ASSERT_GE(master, 0);
  ASSERT_EQ(::write(opened_.at(0), "#kind\r\n", 7), 7);
  pollfd ready{master, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  char buffer[16] = {};
  EXPECT_EQ(std::string(buffer, ::read(master, buffer, sizeof buffer)), "#kind\r\n");

  testbed_.uevent(kInstrumentPath, "remove");
  ASSERT_TRUE(loop_.runUntil([&] { return deviceExist_.load() == 0; }, 5000));
  EXPECT_TRUE(log_.contains("Device removed."));
  EXPECT_TRUE(log_.contains("deviceName:BX340,locationID:0x1400000"));

  // Plugged in again: a new arrival, examined and opened again.
  testbed_.uevent(kInstrumentPath, "add");
  ASSERT_TRUE(waitForOpens(*discovery, 2));
  EXPECT_EQ(deviceExist_.load(), 1);
}

// One removal reaches every interest in the device in one batch. A callback
// that releases a later interest of that batch (as discovery does when one
// record's removal frees another's) must not see it called afterwards: its
// owner may be gone. Releasing its own interest is safe as well.
TEST_F(UdevDiscoveryTest, a_notification_released_earlier_in_the_batch_is_not_called) {
  testbed_.add(kInstrument);
  UdevRegistry registry(loop_);
  auto matching = registry.serviceMatching(kUsbHostDeviceClass);
  ASSERT_TRUE(matching);
  matching->idVendor = 0x1209;
  matching->idProduct = 0x0001;
  UsbNotification matcher = 0;
  const auto iterator = registry.addMatchingNotification(*matching, [](const auto&) {}, &matcher);
  ASSERT_TRUE(iterator);
  const UsbService device = iterator->next();
  ASSERT_NE(device, 0u);

  int firstCalls = 0, laterCalls = 0;
  UsbNotification first = 0, later = 0;
  auto owner = std::make_unique<int>(0);  // what the later callback points at
  ASSERT_EQ(registry.addInterestNotification(
                device,
                [&](UsbService, uint32_t) {
                  ++firstCalls;
                  registry.releaseNotification(later);
                  owner.reset();  // under ASan, a later call is a use after free
                  registry.releaseNotification(first);
                },
                &first),
            0);
  ASSERT_EQ(registry.addInterestNotification(
                device, [&, target = owner.get()](UsbService, uint32_t) { ++*target, ++laterCalls; }, &later),
            0);
  ASSERT_LT(first, later);  // dispatched in registration order

  testbed_.uevent(kInstrumentPath, "remove");
  ASSERT_TRUE(loop_.runUntil([&] { return firstCalls == 1; }, 5000));
  loop_.runUntil([] { return false; }, 200);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(laterCalls, 0);
  registry.releaseNotification(matcher);
}

TEST_F(UdevDiscoveryTest, plugged_instrument_is_identified_and_unplugging_shows_disconnected) {
  sim::Instrument instrument;
  std::string error;
  ASSERT_TRUE(instrument.start(error)) << error;
  test::TempDir home;

  UdevRegistry registry(loop_);
  RecordingWindow window;
  ControllerOptions options;
  options.registry = &registry;
  options.discoveryPauseMs = 0;
  options.downloadsFolder = [&] { return home.path(); };
  ViewController controller(window, loop_, options);
  controller.viewDidLoad();
  controller.viewWillAppear();
  controller.viewDidAppear();
  ASSERT_FALSE(loop_.exitStatus());
  ASSERT_TRUE(loop_.runUntil([&] { return !controller.initialRunning.load(); }, 5000));

  testbed_.add(kInstrument);
  testbed_.attachPassThrough("/dev/ttyACM0");
  Relay relay(testbed_.master("/dev/ttyACM0"), instrument.slavePath());
  ASSERT_TRUE(relay.ok());
  testbed_.uevent(kInstrumentPath, "add");

  const auto status = [&] { return controller.engine().status(); };
  ASSERT_TRUE(loop_.runUntil([&] { return log_.contains("serial port open:/dev/ttyACM0"); }, 10000));
  ASSERT_TRUE(loop_.runUntil([&] { return status() == CONNECTED_IDLE && !controller.closingReplyPending(); },
                             120000))
      << "status " << status();
  EXPECT_EQ(controller.deviceExist.load(), 1);
  EXPECT_EQ(window.label_type().text(), "BX340");
  EXPECT_EQ(window.label_serial_number().text(), "SN." + instrument.config().serialNumber);
  const auto commands = instrument.commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(commands.begin(), commands.begin() + 3),
              ::testing::ElementsAre("#kind", "#detail", "#gser"));

  testbed_.uevent(kInstrumentPath, "remove");
  ASSERT_TRUE(loop_.runUntil([&] { return controller.deviceExist.load() == 0; }, 5000));
  // The next tick at rest notices that the instrument is gone.
  loop_.advance(1000);
  EXPECT_EQ(status(), SERIAL_DISCONNECTED);
  EXPECT_FALSE(window.label_com_number().isHidden());
}

// The command-line front end with neither --port nor --simulate waits on
// the host's registry; the child runs under the same preload and testbed.
TEST_F(UdevDiscoveryTest, cli_waits_for_a_plugged_instrument_and_identifies_it) {
  sim::Instrument instrument;
  std::string error;
  ASSERT_TRUE(instrument.start(error)) << error;
  test::TempDir downloads;
  const std::string command = std::string(BX_CLI_PATH) + " --timeout 40 --downloads " + downloads.path() + " 2>&1";
  FILE* cli = ::popen(command.c_str(), "r");
  ASSERT_NE(cli, nullptr);
  // Give it time to start its monitor, then plug the instrument in.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  testbed_.add(kInstrument);
  testbed_.attachPassThrough("/dev/ttyACM0");
  Relay relay(testbed_.master("/dev/ttyACM0"), instrument.slavePath());
  ASSERT_TRUE(relay.ok());
  testbed_.uevent(kInstrumentPath, "add");
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, cli)) > 0) output.append(buffer, n);
  const int status = ::pclose(cli);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("model: BX340\n"), std::string::npos) << output;
  EXPECT_NE(output.find("serial: SN.00123456\n"), std::string::npos) << output;
}

#else

TEST(UdevDiscovery, skipped_without_umockdev) {
  GTEST_SKIP() << "umockdev-1.0 was not found at configure time; install umockdev and libumockdev-dev";
}

#endif

}  // namespace
}  // namespace bx
