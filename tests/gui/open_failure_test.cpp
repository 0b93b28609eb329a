// The window when the instrument's port cannot be opened: the hint that
// fits the reason (no permission, a port held by another program) and the
// OS reason, not the advice to plug in again that cannot help.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "gui_harness.h"
#include "platform/localized.h"
#include "support/test_env.h"

namespace bx {
namespace {

// A pty whose slave stands for the instrument's port.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) path = ::ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string path;
};

class WindowOpenFailure : public ::testing::Test {
 protected:
  // The window with path given as --port, and what its start-up line says
  // once it names reason; after is run once the port was tried.
  std::string messageFor(const std::string& path, const std::string& reason, const std::function<void()>& before = {},
                         const std::function<void()>& after = {}) {
    WindowApp::Options options;
    options.port = path;
    options.plugDelayMs = 0;
    options.loop.timeScale = gui::AppHarness::kTimeScale;
    options.controller.discoveryPauseMs = 20;
    options.controller.downloadsFolder = [dir = downloads.path()] { return dir; };
    WindowApp app(std::move(options));
    if (app.launch()) return "did not launch";
    if (before) before();
    gui::waitFor([&] { return gui::text(app.window(), "label_poweron_message").find(reason) != std::string::npos; });
    if (after) after();
    return gui::text(app.window(), "label_poweron_message");
  }

  gui::ModalAnswerer answerer;
  test::TempDir downloads;
};

TEST_F(WindowOpenFailure, a_held_port_and_a_denied_one_say_what_to_do_with_the_os_reason) {
  Pty held;
  ASSERT_FALSE(held.path.empty());
  // Another program holds the port's lock.
  const int holder = ::open(held.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const std::string busy = messageFor(held.path, "EAGAIN");
  EXPECT_NE(busy.find(localized("serial_busy_hint")), std::string::npos) << busy;
  EXPECT_NE(busy.find("(EAGAIN ("), std::string::npos) << busy;
  ::close(holder);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to open the port as another user";
  // A port of root's only, opened while the program runs as nobody.
  Pty denied;
  ASSERT_EQ(::chmod(denied.path.c_str(), 0600), 0);
  const std::string permission = messageFor(
      denied.path, "EACCES", [] { ASSERT_EQ(::seteuid(65534), 0); }, [] { ASSERT_EQ(::seteuid(0), 0); });
  if (::geteuid() != 0) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_NE(permission.find(localized("serial_permission_hint")), std::string::npos) << permission;
  EXPECT_NE(permission.find("(EACCES (Permission denied))"), std::string::npos) << permission;
}

}  // namespace
}  // namespace bx
