/*
 * Follows the descriptors of two pipes through the moves, release and reset of UniqueFd, asking
 * the system along the way which are still open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/unique_fd.h"

namespace bx {
namespace {

// F_GETFD only reads the descriptor's flags. errno is looked at only after a failure, and only
// EBADF means closed.
bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(UniqueFd, ClosesOnceWhateverPathTheOwnershipTakes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int a = fds[0], b = fds[1];
  {
    UniqueFd first(a);
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.get(), a);
    UniqueFd assigned(b);
    assigned = std::move(moved);  // b closes, a moves on
    EXPECT_FALSE(isOpenDescriptor(b));
    EXPECT_TRUE(isOpenDescriptor(a));
  }
  EXPECT_FALSE(isOpenDescriptor(a));

  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd kept(fds[0]);
  // release gives up the descriptor without closing it, so the test has to close it itself at the
  // end.
  const int handedOver = kept.release();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(isOpenDescriptor(handedOver));
  kept.reset(fds[1]);
  EXPECT_EQ(kept.reset(), 0);
  EXPECT_FALSE(isOpenDescriptor(fds[1]));
  EXPECT_EQ(kept.reset(), 0);  // nothing held: nothing closed
  ::close(handedOver);
}

}  // namespace
}  // namespace bx
