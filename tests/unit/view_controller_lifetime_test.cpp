// Tasks the controller posted and the loop had not yet run when the
// controller went away must not touch it (under ASan a raw capture is a
// heap use-after-free here).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/view_controller.h"
#include "fake/recording_window.h"
#include "platform/manual_loop.h"

namespace bx {
namespace {

TEST(ViewControllerLifetime, TasksPostedBeforeDestructionDoNothingAfterIt) {
  ManualLoop loop;
  RecordingWindow window;
  auto controller = std::make_unique<ViewController>(window, loop);
  std::thread receiveSide([&] {
    ViewController* c = controller.get();
    c->post([c] { c->messageBox("late message"); });
    c->linkChanged();
    // A reply read off the port: handled on the main thread, or not at all.
    c->receiveSink().textReply("OK BX340CS\r\n");
  });
  receiveSide.join();
  controller.reset();
  loop.drain();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.label_type().text(), "");
}

}  // namespace
}  // namespace bx
