// The watcher over a temporary dev folder: the kernel's inotify, no fakes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ports/Ports.h"
#include "tests/support/FakeTree.h"
#include "tests/support/PollUntil.h"

namespace wirelab {
namespace {

namespace fs = std::filesystem;

class PortWatcherTest : public ::testing::Test {
protected:
    FakeTree tree;
    tPortWatcher watcher{tree.Roots()};
};

TEST_F(PortWatcherTest, NodeCreatedThenRemoved) {
    ASSERT_TRUE(watcher.Watching()) << watcher.Error();
    EXPECT_FALSE(watcher.Poll());
    tree.WriteFile(tree.Dev("ttyUSB0"));
    EXPECT_TRUE(ChangeSeen(watcher));
    EXPECT_FALSE(watcher.Poll()) << "the events were taken";
    tree.Remove(tree.Dev("ttyUSB0"));
    EXPECT_TRUE(ChangeSeen(watcher));
}

TEST_F(PortWatcherTest, EveryKindOfPortNode) {
    for (const char* name : {"ttyS4", "ttyUSB0", "ttyACM3", "ttyAMA1", "rfcomm0"}) {
        tree.WriteFile(tree.Dev(name));
        EXPECT_TRUE(ChangeSeen(watcher)) << name;
    }
}

TEST_F(PortWatcherTest, OtherNodesAreNoChange) {
    tree.WriteFile(tree.Dev("loop0"));
    tree.WriteFile(tree.Dev("ttyUSB0.lock"));
    fs::create_directory(tree.Dev("shm"));
    ASSERT_TRUE(Readable(watcher)) << "the events arrived";
    EXPECT_FALSE(watcher.Poll());
}

TEST_F(PortWatcherTest, RenamedNode) {
    tree.WriteFile(tree.Dev("ttyUSB0"));
    ASSERT_TRUE(ChangeSeen(watcher));
    fs::rename(tree.Dev("ttyUSB0"), tree.Dev("ttyUSB1"));
    EXPECT_TRUE(ChangeSeen(watcher));
}

// udev sets the group and mode after the kernel made the node: only then
// can the bench open it.
TEST_F(PortWatcherTest, NodeGivenItsMode) {
    tree.WriteFile(tree.Dev("ttyACM0"));
    ASSERT_TRUE(ChangeSeen(watcher));
    ASSERT_EQ(chmod(tree.Dev("ttyACM0").c_str(), 0660), 0);
    EXPECT_TRUE(ChangeSeen(watcher));
}

TEST_F(PortWatcherTest, ByIdFoldersComeAndGo) {
    fs::create_directory(tree.Dev("serial"));
    EXPECT_TRUE(ChangeSeen(watcher));
    fs::create_directory(tree.Dev("serial/by-id"));
    EXPECT_TRUE(ChangeSeen(watcher));
    tree.AddByIdLink("usb-FTDI_A-if00-port0", "ttyUSB0");
    EXPECT_TRUE(ChangeSeen(watcher)) << "a link in the new folder";
    tree.Remove(tree.Dev("serial/by-id/usb-FTDI_A-if00-port0"));
    EXPECT_TRUE(ChangeSeen(watcher));
    tree.Remove(tree.Dev("serial"));
    EXPECT_TRUE(ChangeSeen(watcher));
    EXPECT_FALSE(watcher.Poll());
}

// udev makes both folders and the link at once; the watcher sets its watches
// only when it reads of the first.
TEST_F(PortWatcherTest, ByIdFolderMadeBeforeThePoll) {
    tree.AddByIdLink("usb-FTDI_A-if00-port0", "ttyUSB0");
    EXPECT_TRUE(ChangeSeen(watcher));
    tree.AddByIdLink("usb-FTDI_B-if00-port0", "ttyUSB1");
    EXPECT_TRUE(ChangeSeen(watcher));
}

// A folder held open by someone (udev, a shell) is dropped by the kernel only
// when let go, after its successor may have been made.
TEST_F(PortWatcherTest, ByIdFolderHeldOpenWhileReplaced) {
    tree.AddByIdLink("usb-FTDI_A-if00-port0", "ttyUSB0");
    ASSERT_TRUE(ChangeSeen(watcher));
    const int heldSerial = open(tree.Dev("serial").c_str(), O_RDONLY | O_DIRECTORY);
    const int heldById = open(tree.Dev("serial/by-id").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(heldSerial, 0);
    ASSERT_GE(heldById, 0);
    tree.Remove(tree.Dev("serial"));
    tree.AddByIdLink("usb-FTDI_B-if00-port0", "ttyUSB1");
    close(heldById);
    close(heldSerial);
    EXPECT_TRUE(ChangeSeen(watcher));
    tree.Remove(tree.Dev("serial/by-id/usb-FTDI_B-if00-port0"));
    EXPECT_TRUE(ChangeSeen(watcher)) << "the new folder is watched";
}

TEST(PortWatcher, ByIdFolderPresentAtStart) {
    FakeTree tree;
    tree.AddByIdLink("usb-FTDI_A-if00-port0", "ttyUSB0");
    tPortWatcher watcher(tree.Roots());
    tree.Remove(tree.Dev("serial/by-id/usb-FTDI_A-if00-port0"));
    EXPECT_TRUE(ChangeSeen(watcher));
}

TEST(PortWatcher, MissingDevRoot) {
    FakeTree tree;
    tree.Remove(tree.Dev(""));
    tPortWatcher watcher(tree.Roots());
    EXPECT_FALSE(watcher.Watching());
    EXPECT_NE(watcher.Error().find(tree.Roots().dev), std::string::npos) << watcher.Error();
    EXPECT_FALSE(watcher.Poll());
}

TEST_F(PortWatcherTest, DevRootRemoved) {
    tree.Remove(tree.Dev(""));
    EXPECT_TRUE(ChangeSeen(watcher));
    EXPECT_FALSE(watcher.Watching());
    EXPECT_NE(watcher.Error().find("removed"), std::string::npos) << watcher.Error();
    EXPECT_FALSE(watcher.Poll());
}

// More events than the kernel queues: some are lost, so the list may have
// changed. Each Poll() takes a bounded share of the queue.
TEST_F(PortWatcherTest, LostEventsCountAsChange) {
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 100000) GTEST_SKIP() << "queue limit " << limit;
    tree.WriteFile(tree.Dev("a"));
    tree.WriteFile(tree.Dev("b"));
    // Alternating names: the kernel merges an event equal to the one before.
    for (int i = 0; i <= limit; ++i) ASSERT_EQ(chmod(tree.Dev(i % 2 ? "a" : "b").c_str(), 0644), 0);
    EXPECT_TRUE(PollUntil([&] { return watcher.Poll(); }, tBound::Steps(1000)));
}

}  // namespace
}  // namespace wirelab
