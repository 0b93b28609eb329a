/*
 * Checks that a StagingFile keeps a second one off its path until it is closed, that opening it
 * again empties the file without giving up the hold, and that a failed open reports the system's
 * error.
 */
#include "voice/staging_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_env.h"

namespace bx {
namespace {

using Opened = StagingFile::Opened;

TEST(StagingFile, OneHolderAtATimeAndARetryKeepsItsHoldButNotItsBytes) {
  test::TempDir folder;
  const std::string path = folder.file("tempVoiceData.bin");
  StagingFile first;
  ASSERT_EQ(first.open(path).kind, Opened::Yes);
  // Ten bytes written at offset 44 make the file 54 bytes long, which is the size checked below.
  ASSERT_EQ(::pwrite(first.fd(), "an attempt", 10, 44), 10);

  StagingFile second;
  EXPECT_EQ(second.open(path).kind, Opened::Busy);
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(test::readFile(path).size(), 54u) << "a program that finds it held leaves it alone";

  // The holder's retry: the same file and lock, emptied.
  ASSERT_EQ(first.open(path).kind, Opened::Yes);
  first.waitEmptied();
  EXPECT_EQ(test::readFile(path), "");
  EXPECT_EQ(second.open(path).kind, Opened::Busy);

  // The refused attempts leave second usable: the same object gets the file once first lets go.
  first.close();
  EXPECT_EQ(second.open(path).kind, Opened::Yes);
}

TEST(StagingFile, WhatCannotBeReplacedIsTheReason) {
  test::TempDir folder;
  const std::string path = folder.file("tempVoiceData.bin");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);  // a folder in its place
  StagingFile file;
  const Opened opened = file.open(path);
  EXPECT_EQ(opened.kind, Opened::Failed);
  EXPECT_EQ(opened.osError, EISDIR);
  EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace bx
