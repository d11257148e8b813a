// The port list read from fake sysfs and /dev trees laid out as real ones.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ports/Ports.h"
#include "tests/support/FakeTree.h"

namespace wirelab {
namespace {

namespace fs = std::filesystem;

// One line per port with every field, so a row shows all of it at once.
std::string Summary(const FakeTree& tree, const tPortInfo& port) {
    std::string text = port.name + " " + PortKindName(port.kind);
    if (port.path != tree.Dev(port.name).string()) text += " path=" + port.path;
    if (!port.driver.empty()) text += " driver=" + port.driver;
    if (port.usb) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", port.usb->vendorId, port.usb->productId);
        text += std::string(" usb=") + ids + "/" + port.usb->serial + "/" + port.usb->manufacturer +
                "/" + port.usb->product;
    }
    if (!port.byId.empty()) {
        const fs::path byId(port.byId);
        if (byId.parent_path() != tree.Dev("serial/by-id")) text += " by-id outside";
        text += " by-id=" + byId.filename().string();
    }
    return text;
}

std::vector<std::string> Summaries(const FakeTree& tree) {
    std::vector<std::string> lines;
    for (const tPortInfo& port : ListPorts(tree.Roots())) lines.push_back(Summary(tree, port));
    return lines;
}

// Hardware as it shows on real machines.
FakeUart PnpUart(const std::string& name, const std::string& type, int index) {
    return {name, type, "devices/pnp0/00:0" + std::to_string(index), "pnp", "serial"};
}

FakeUart PlaceholderUart(const std::string& name) {
    return {name, "0", "devices/platform/serial8250", "platform", "serial8250"};
}

FakeUart WithSerialCore(FakeUart uart) {
    uart.serialCore = true;
    return uart;
}

FakeUsbPort AcmBoard() {
    return {"ttyACM0",
            "cdc_acm",
            "1-3",
            "2341",
            "0043",
            "85736323838351F0E1C1",
            "Arduino (www.arduino.cc)",
            std::nullopt,
            "usb-Arduino__www.arduino.cc__0043_85736323838351F0E1C1-if00"};
}

FakeUart Pl011() {
    return {"ttyAMA0", "32", "devices/platform/soc/fe201000.serial", "amba", "uart-pl011", true};
}

const char* const kFtdiLine =
    "ttyUSB0 usb driver=ftdi_sio usb=0403:6001/A10K1234/FTDI/FT232R USB UART "
    "by-id=usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";

struct ListCase {
    const char* name;
    std::function<void(FakeTree&)> build;
    std::vector<std::string> expected;
};

void PrintTo(const ListCase& row, std::ostream* out) {
    *out << row.name;
}

class PortList : public ::testing::TestWithParam<ListCase> {};

TEST_P(PortList, ShowsWhatTheTreeHolds) {
    FakeTree tree;
    GetParam().build(tree);
    EXPECT_EQ(Summaries(tree), GetParam().expected);
}

const ListCase kListCases[] = {
    {"EmptyTree", [](FakeTree&) {}, {}},
    {"NeitherTreeExists",
     [](FakeTree& t) {
         t.Remove(t.Sys(""));
         t.Remove(t.Dev(""));
     },
     {}},
    {"UartOnPnp",
     [](FakeTree& t) { t.AddUart(PnpUart("ttyS0", "4", 1)); },
     {"ttyS0 uart driver=serial"}},
    {"PlaceholderUartIsLeftOut", [](FakeTree& t) { t.AddUart(PlaceholderUart("ttyS1")); }, {}},
    // The serial core's own port and ctrl drivers are passed over for the hardware's.
    {"UartBehindSerialCore",
     [](FakeTree& t) { t.AddUart(WithSerialCore(PnpUart("ttyS0", "4", 1))); },
     {"ttyS0 uart driver=serial"}},
    {"PlaceholderBehindSerialCoreIsLeftOut",
     [](FakeTree& t) { t.AddUart(WithSerialCore(PlaceholderUart("ttyS3"))); },
     {}},
    // A legacy port the 8250 driver itself found: the type says UART.
    {"DetectedUartOfThePlaceholderDriver",
     [](FakeTree& t) {
         t.AddUart({"ttyS0", "4", "devices/platform/serial8250", "platform", "serial8250"});
     },
     {"ttyS0 uart driver=serial8250"}},
    // Without a type file the driver decides.
    {"UartWithoutTypeFile",
     [](FakeTree& t) {
         FakeUart real = PnpUart("ttyS0", "", 1);
         real.type.reset();
         FakeUart placeholder = PlaceholderUart("ttyS1");
         placeholder.type.reset();
         t.AddUart(real);
         t.AddUart(placeholder);
     },
     {"ttyS0 uart driver=serial"}},
    {"UnreadableTypeFallsBackToTheDriver",
     [](FakeTree& t) {
         FakeUart placeholder = PlaceholderUart("ttyS1");
         placeholder.type = "sixteen550";
         t.AddUart(placeholder);
     },
     {}},
    {"UartWithoutTypeOrDriver",
     [](FakeTree& t) {
         t.AddUart({"ttyS2", std::nullopt, "devices/pnp0/00:03", "", ""});
     },
     {}},
    {"UsbAdapterWithById",
     [](FakeTree& t) { t.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234")); },
     {kFtdiLine}},
    {"UsbAdapterWithoutStrings",
     [](FakeTree& t) {
         t.AddUsbPort({"ttyUSB0", "ch341", "1-4", "1a86", "7523", std::nullopt, std::nullopt,
                       std::nullopt, ""});
     },
     {"ttyUSB0 usb driver=ch341 usb=1a86:7523///"}},
    {"AcmBoard",
     [](FakeTree& t) { t.AddUsbPort(AcmBoard()); },
     {"ttyACM0 acm driver=cdc_acm usb=2341:0043/85736323838351F0E1C1/Arduino (www.arduino.cc)/ "
      "by-id=usb-Arduino__www.arduino.cc__0043_85736323838351F0E1C1-if00"}},
    {"AmbaUart", [](FakeTree& t) { t.AddUart(Pl011()); }, {"ttyAMA0 amba driver=uart-pl011"}},
    {"BoundRfcomm", [](FakeTree& t) { t.AddTty("rfcomm0", ""); }, {"rfcomm0 rfcomm"}},
    // A container sees the host's sysfs but only the nodes given to it.
    {"SysfsEntryWithoutNodeIsLeftOut",
     [](FakeTree& t) {
         t.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
         t.Remove(t.Dev("ttyUSB0"));
     },
     {}},
    {"DanglingByIdLinkIsIgnored",
     [](FakeTree& t) {
         FakeUsbPort port = FakeFtdi("ttyUSB0", "1-2", "A10K1234");
         port.byId.clear();
         t.AddUsbPort(port);
         t.AddByIdLink("usb-FTDI_FT232R_USB_UART_GONE-if00-port0", "ttyUSB5");
     },
     {"ttyUSB0 usb driver=ftdi_sio usb=0403:6001/A10K1234/FTDI/FT232R USB UART"}},
    {"DanglingClassLinkLeavesTheNodeWithNothingKnown",
     [](FakeTree& t) {
         t.MakeLink(t.Sys("class/tty/ttyUSB1"), t.Sys("devices/gone/ttyUSB1"));
         t.WriteFile(t.Dev("ttyUSB1"));
     },
     {"ttyUSB1 usb"}},
    {"TtyWithoutDeviceLink",
     [](FakeTree& t) {
         t.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
         t.Remove(t.Sys("class/tty/ttyUSB0/device"));
     },
     {"ttyUSB0 usb by-id=usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"}},
    {"MalformedVendorIdLeavesOutTheUsbDevice",
     [](FakeTree& t) {
         FakeUsbPort port = FakeFtdi("ttyUSB0", "1-2", "A10K1234");
         port.vendor = "04g3";
         port.byId.clear();
         t.AddUsbPort(port);
     },
     {"ttyUSB0 usb driver=ftdi_sio"}},
    {"ControlCharactersOfTheDeviceAreReplaced",
     [](FakeTree& t) {
         FakeUsbPort port = FakeFtdi("ttyUSB0", "1-2", "A1");
         port.productName = "Evil\x1b]2;owned\x07";
         port.byId.clear();
         t.AddUsbPort(port);
     },
     {"ttyUSB0 usb driver=ftdi_sio usb=0403:6001/A1/FTDI/Evil?]2;owned?"}},
    {"FirstOfTwoByIdLinks",
     [](FakeTree& t) {
         t.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
         t.AddByIdLink("usb-AAA-if00-port0", "ttyUSB0");
     },
     {"ttyUSB0 usb driver=ftdi_sio usb=0403:6001/A10K1234/FTDI/FT232R USB UART "
      "by-id=usb-AAA-if00-port0"}},
    // Vendor drivers name their ttys as they like; udev's by-id link finds them.
    {"ByIdLinkToAnotherKindOfTty",
     [](FakeTree& t) {
         t.BindDriver("devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0", "usb", "xr_serial");
         t.WriteFile(t.Sys("devices/pci0000:00/0000:00:14.0/usb1/1-5/idVendor"), "04e2\n");
         t.WriteFile(t.Sys("devices/pci0000:00/0000:00:14.0/usb1/1-5/idProduct"), "1410\n");
         t.AddTty("ttyXRUSB0", "devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0");
         t.AddByIdLink("usb-Exar_XR21V1410-if00", "ttyXRUSB0");
     },
     {"ttyXRUSB0 other driver=xr_serial usb=04e2:1410/// by-id=usb-Exar_XR21V1410-if00"}},
    {"ByIdLinkDoesNotBringBackAPlaceholder",
     [](FakeTree& t) {
         t.AddUart(PlaceholderUart("ttyS1"));
         t.AddByIdLink("pci-odd-port", "ttyS1");
     },
     {}},
    {"NamesThatAreNoPorts",
     [](FakeTree& t) {
         for (const char* name : {"ttyS", "ttySx1", "ttyUSB0.old", "tty0", "console", "ttyUSB-1"})
             t.AddTty(name, "");
     },
     {}},
    // Without sysfs, placeholders cannot be told apart: no ttyS.
    {"NoSysfs",
     [](FakeTree& t) {
         t.Remove(t.Sys(""));
         for (const char* name : {"ttyS0", "ttyUSB0", "ttyACM1", "rfcomm0", "null", "ttyAMA0"})
             t.WriteFile(t.Dev(name));
     },
     {"ttyUSB0 usb", "ttyACM1 acm", "ttyAMA0 amba", "rfcomm0 rfcomm"}},
    {"OrderedByKindThenNumber",
     [](FakeTree& t) {
         t.AddTty("rfcomm0", "");
         t.AddUart(Pl011());
         t.AddUsbPort(FakeFtdi("ttyUSB10", "1-7", "C3"));
         t.AddUsbPort(FakeFtdi("ttyUSB2", "1-6", "B2"));
         t.AddUsbPort(AcmBoard());
         t.AddUart(PnpUart("ttyS10", "4", 2));
         t.AddUart(PnpUart("ttyS2", "4", 1));
     },
     {"ttyS2 uart driver=serial", "ttyS10 uart driver=serial",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): a port's line is written over two.
      "ttyUSB2 usb driver=ftdi_sio usb=0403:6001/B2/FTDI/FT232R USB UART "
      "by-id=usb-FTDI_FT232R_USB_UART_B2-if00-port0",
      "ttyUSB10 usb driver=ftdi_sio usb=0403:6001/C3/FTDI/FT232R USB UART "
      "by-id=usb-FTDI_FT232R_USB_UART_C3-if00-port0",
      "ttyACM0 acm driver=cdc_acm usb=2341:0043/85736323838351F0E1C1/Arduino (www.arduino.cc)/ "
      "by-id=usb-Arduino__www.arduino.cc__0043_85736323838351F0E1C1-if00",
      "ttyAMA0 amba driver=uart-pl011", "rfcomm0 rfcomm"}},
};

INSTANTIATE_TEST_SUITE_P(Trees, PortList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortLabel, NamesPathDriverUsbDeviceAndById) {
    FakeTree tree;
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", "A10K1234"));
    const auto ports = ListPorts(tree.Roots());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(PortLabel(ports[0]),
              tree.Dev("ttyUSB0").string() +
                  " (ftdi_sio, 0403:6001 FTDI FT232R USB UART, serial A10K1234, "
                  "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0)");
}

TEST(PortLabel, PathAloneWhenNothingIsKnown) {
    tPortInfo port;
    port.path = "/dev/rfcomm0";
    EXPECT_EQ(PortLabel(port), "/dev/rfcomm0");
}

TEST(PortLabel, UsbDeviceWithoutStringsShowsItsIds) {
    tPortInfo port;
    port.path = "/dev/ttyUSB3";
    port.driver = "ch341";
    port.usb.emplace();
    port.usb->vendorId = 0x1a86;
    port.usb->productId = 0x7523;
    EXPECT_EQ(PortLabel(port), "/dev/ttyUSB3 (ch341, 1a86:7523)");
}

// The machine's own trees: whatever they hold, reading them ends well.
TEST(PortListOfThisMachine, ReadsWithoutFault) {
    for (const tPortInfo& port : ListPorts()) {
        EXPECT_FALSE(port.path.empty());
        EXPECT_FALSE(PortLabel(port).empty());
    }
}

}  // namespace
}  // namespace wirelab
