// ports on a fake device tree.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cli/CliProcess.h"
#include "tests/support/FakeTree.h"

namespace wirelab::test {
namespace {

std::vector<std::string> PortsArgs(const FakeTree& tree, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"ports", "--sys", tree.Roots().sys, "--dev", tree.Roots().dev};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(Ports, ListsALinePerDeviceAsTheBenchLabelsIt) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
    const CliResult result = RunCli(PortsArgs(tree));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, tree.Dev("ttyUSB0").string() +
                              " (ftdi_sio, 0403:6001 FTDI FT232R USB UART, serial A10K1234, "
                              "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0)\n");
}

TEST(Ports, AsJsonWithEveryField) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB2", "1-6", "B2"));
    tree.AddUsbPort(FakeFtdi("ttyUSB10", "1-7", "C3"));
    const CliResult result = RunCli(PortsArgs(tree, {"--json"}));
    EXPECT_EQ(result.status, 0) << result.err;
    const nlohmann::json ports = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_TRUE(ports.is_array()) << result.out;
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0]["name"], "ttyUSB2") << "ordered by number";
    EXPECT_EQ(ports[1]["name"], "ttyUSB10");
    EXPECT_EQ(ports[0]["path"], tree.Dev("ttyUSB2").string());
    EXPECT_EQ(ports[0]["kind"], "usb");
    EXPECT_EQ(ports[0]["driver"], "ftdi_sio");
    EXPECT_EQ(ports[0]["by_id"],
              tree.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_B2-if00-port0").string());
    EXPECT_EQ(ports[0]["usb"]["vendor_id"], "0403");
    EXPECT_EQ(ports[0]["usb"]["product_id"], "6001");
    EXPECT_EQ(ports[0]["usb"]["serial"], "B2");
}

TEST(Ports, AsJsonAStringThatIsNoUtf8ComesReplacedNotAsACrash) {
    FakeTree tree;
    FakeUsbPort port = FakeFtdi("ttyUSB0", "1-2", "A1");
    port.manufacturer = "Caf\xE9 \xFF";
    tree.AddUsbPort(port);
    const CliResult result = RunCli(PortsArgs(tree, {"--json"}));
    EXPECT_EQ(result.status, 0) << result.err;
    const nlohmann::json ports = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_TRUE(ports.is_array()) << result.out;
    EXPECT_EQ(ports[0]["usb"]["manufacturer"], "Caf\uFFFD \uFFFD");
}

TEST(Ports, AnEmptyTreeListsNothingAndSaysSo) {
    FakeTree tree;
    const CliResult text = RunCli(PortsArgs(tree));
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "wirelab-cli: no serial ports found\n");
    const CliResult json = RunCli(PortsArgs(tree, {"--json"}));
    EXPECT_EQ(json.out, "[]\n");
}

}  // namespace
}  // namespace wirelab::test
