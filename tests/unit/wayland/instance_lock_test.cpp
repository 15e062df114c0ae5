// One quellmoor-wayland of a kind per display: two locks of the same kind
// and display shut each other out as two processes' would (each holds a
// file description of its own), and nothing else does.
#include "wayland/InstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace wayland {
namespace {

// Gives each test a fresh temporary folder and sets pairs of TInstanceLock against each other in
// it. The first lock takes its place, and the second shows by the result of Take whether it is
// shut out. The folder is removed with whatever lock files it holds.
class InstanceLock : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char folder[] = "/tmp/quellmoor-instance-lock-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
};

TEST_F(InstanceLock, OneOfAKindPerDisplayUntilReleased) {
  TInstanceLock first(folder_, "wayland-1", "saver"), second(folder_, "wayland-1", "saver");
  ASSERT_TRUE(first.Take());
  EXPECT_TRUE(first.Take()) << "held already";
  EXPECT_FALSE(second.Take()) << "the same kind on the same display";
  TInstanceLock idle(folder_, "wayland-1", "idle"), other(folder_, "wayland-2", "saver");
  EXPECT_TRUE(idle.Take()) << "another kind";
  EXPECT_TRUE(other.Take()) << "another display";
  first.Release();
  EXPECT_TRUE(second.Take()) << "after the release";
  // A released lock has no claim left: it is refused while the second one holds.
  EXPECT_FALSE(first.Take());
}

TEST_F(InstanceLock, LetGoWhenItsHolderGoes) {
  {
    // Release is not called here, so the destructor at the end of the block must let go.
    TInstanceLock first(folder_, "wayland-1", "saver");
    ASSERT_TRUE(first.Take());
  }
  TInstanceLock second(folder_, "wayland-1", "saver");
  EXPECT_TRUE(second.Take());
}

TEST_F(InstanceLock, ADisplayGivenAsAPathIsOneFileOfTheFolder) {
  // Nothing creates this socket, so the one entry counted below is the lock's file, its name made
  // without the path's slashes.
  const std::string socket = folder_ + "/wayland-9";
  TInstanceLock first(folder_, socket, "saver"), second(folder_, socket, "saver");
  ASSERT_TRUE(first.Take());
  EXPECT_FALSE(second.Take());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(InstanceLock, NothingToLockIsNoRefusal) {
  // An empty folder, an empty display or a folder that does not exist: Take succeeds for both
  // locks, so they do not exclude each other.
  const struct {
    std::string folder, display;
  } cases[] = {{"", "wayland-1"}, {folder_, ""}, {folder_ + "/gone", "wayland-1"}};
  for (const auto& c : cases) {
    TInstanceLock first(c.folder, c.display, "saver"), second(c.folder, c.display, "saver");
    EXPECT_TRUE(first.Take()) << "'" << c.folder << "', '" << c.display << "'";
    EXPECT_TRUE(second.Take()) << "'" << c.folder << "', '" << c.display << "'";
  }
}

}  // namespace
}  // namespace wayland
