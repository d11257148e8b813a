// Finding the device connected to again after it went away and came back.

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ports/Ports.h"
#include "tests/support/FakeTree.h"

namespace wirelab {
namespace {

const std::string kById = "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";

// Pulling an adapter takes away its sysfs folder, its node and its link.
void Unplug(FakeTree& tree, const std::string& name, const std::string& byId) {
    tree.Remove(tree.Sys("devices/pci0000:00/0000:00:14.0/usb1/1-2"));
    tree.Remove(tree.Sys("class/tty") / name);
    tree.Remove(tree.Dev(name));
    tree.Remove(tree.Dev("serial/by-id") / byId);
}

TEST(PortIdentity, AdapterBackUnderAnotherName) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
    const tPortIdentity identity = IdentifyPort(tree.Dev("ttyUSB0"), tree.Roots());
    EXPECT_EQ(identity.byId, tree.Dev("serial/by-id") / kById);
    EXPECT_EQ(FindPort(identity), tree.Dev("ttyUSB0"));

    tPortWatcher watcher(tree.Roots());
    Unplug(tree, "ttyUSB0", kById);
    EXPECT_TRUE(ChangeSeen(watcher));
    EXPECT_EQ(FindPort(identity), "");

    tree.AddUsbPort(FakeFtdi("ttyUSB1", "1-2", "A10K1234"));
    EXPECT_TRUE(ChangeSeen(watcher));
    EXPECT_EQ(FindPort(identity), tree.Dev("ttyUSB1"));
}

// The old path held by another adapter is not the device connected to.
TEST(PortIdentity, AnotherAdapterUnderTheOldName) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
    const tPortIdentity identity = IdentifyPort(tree.Dev("ttyUSB0"), tree.Roots());
    Unplug(tree, "ttyUSB0", kById);
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "B77"));
    EXPECT_EQ(FindPort(identity), "");
}

TEST(PortIdentity, ByIdPathIsItsOwnName) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB3", "1-2", "A10K1234"));
    const std::string byId = tree.Dev("serial/by-id") / kById;
    const tPortIdentity identity = IdentifyPort(byId, tree.Roots());
    EXPECT_EQ(identity.byId, byId);
    EXPECT_EQ(FindPort(identity), tree.Dev("ttyUSB3"));
}

// A udev rule's own link names the same node.
TEST(PortIdentity, OtherLinkToTheNodeFindsTheByIdName) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
    tree.MakeLink(tree.Dev("gps0"), tree.Dev("ttyUSB0"));
    EXPECT_EQ(IdentifyPort(tree.Dev("gps0"), tree.Roots()).byId, tree.Dev("serial/by-id") / kById);
}

TEST(PortIdentity, PathWithoutByIdIsItsOwnIdentity) {
    FakeTree tree;
    tree.AddUart({"ttyS0", "4", "devices/pnp0/00:01", "pnp", "serial"});
    const tPortIdentity identity = IdentifyPort(tree.Dev("ttyS0"), tree.Roots());
    EXPECT_EQ(identity.byId, "");
    EXPECT_EQ(identity.path, tree.Dev("ttyS0"));
    EXPECT_EQ(FindPort(identity), tree.Dev("ttyS0"));
    tree.Remove(tree.Dev("ttyS0"));
    EXPECT_EQ(FindPort(identity), "");
    tree.WriteFile(tree.Dev("ttyS0"));
    EXPECT_EQ(FindPort(identity), tree.Dev("ttyS0"));
}

TEST(PortIdentity, AbsentPath) {
    FakeTree tree;
    const std::string path = tree.Dev("ttyUSB9");
    const tPortIdentity identity = IdentifyPort(path, tree.Roots());
    EXPECT_EQ(identity.byId, "");
    EXPECT_EQ(identity.path, path);
    EXPECT_EQ(FindPort(identity), "");
}

// A pseudo-terminal of the machine's own /dev: the next program is given its
// number at once, so nothing under it is ever taken for it again.
TEST(PortIdentity, PseudoTerminalIsNeverFoundAgain) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master, &slave, name.data(), nullptr, nullptr), 0);
    const tPortIdentity identity = IdentifyPort(name.data());
    EXPECT_EQ(identity.byId, "");
    EXPECT_FALSE(identity.Followed());
    EXPECT_EQ(FindPort(identity), "") << "not even while it is there";
    EXPECT_NE(WhyNotFollowed(identity).find("is a pseudo-terminal"), std::string::npos);
    close(slave);
    close(master);
}

// A link the user named (socat's link=) stays the name of the device.
TEST(PortIdentity, ALinkTheUserNamedIsFollowed) {
    FakeTree tree;
    tree.WriteFile(tree.Dev("pts/7"));
    tree.MakeLink(tree.Sys("ttyV0"), tree.Dev("pts/7"));
    const tPortIdentity identity = IdentifyPort(tree.Sys("ttyV0"), tree.Roots());
    EXPECT_TRUE(identity.Followed());
    EXPECT_EQ(FindPort(identity), tree.Sys("ttyV0"));
    EXPECT_EQ(WhyNotFollowed(identity), "");
}

// An adapter without a by-id link gives its number to the next adapter.
TEST(PortIdentity, AnAdapterWithoutAByIdLinkIsNotFollowed) {
    FakeTree tree;
    FakeUsbPort port = FakeFtdi("ttyUSB0", "1-2", "A1");
    port.byId = "";
    tree.AddUsbPort(port);
    const tPortIdentity identity = IdentifyPort(tree.Dev("ttyUSB0"), tree.Roots());
    EXPECT_FALSE(identity.Followed());
    EXPECT_EQ(FindPort(identity), "");
}

}  // namespace
}  // namespace wirelab
