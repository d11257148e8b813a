// The port list over a fake sysfs and /dev (tests/support/FakeTree.h) built
// from the input: UARTs with and without a port type, placeholders of the
// 8250 driver, the serial core's devices between tty and hardware, USB
// adapters and ACM devices with their strings (control characters, lines,
// invalid ids), virtual ttys, ttys of kinds the list does not know, by-id
// links (dangling, doubled, to unknown kinds), device nodes taken away, and
// sysfs taken away. A model built from the same descriptions says what the
// list must hold. Oracles:
// - the list is the model's, in its order, with each port's path, name,
//   kind, by-id link, driver and USB device;
// - every path lies inside the fake tree;
// - each port's identity is its first by-id link, its path stays for the ports
//   built in, and an identity that can be followed finds the port's path again;
// - the label begins with the path and holds no control character;
// - no sanitizer finding.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "ports/Ports.h"
#include "tests/support/FakeTree.h"

namespace wirelab::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxOps = 40;
constexpr const char* kUartTypes[] = {"4", "0", "1", "", "x", " 16", "17"};
struct tUartDriver {
    const char* bus;
    const char* driver;
};
constexpr tUartDriver kUartDrivers[] = {
    {"platform", "serial8250"}, {"pnp", "serial"}, {"amba", "uart-pl011"}, {"", ""}};
constexpr const char* kUsbDrivers[] = {"ftdi_sio", "cp210x", "pl2303", "ch341"};
constexpr const char* kIds[] = {"0403", "10c4", "6001", "FFFF", "0403 ", "zz", "10000", ""};
constexpr const char* kOtherPrefixes[] = {"ttyXR", "ttyMAX", "ttyS", "ttyUSB", "ttyGS", "rfcomm"};

std::optional<tPortKind> KindOf(const std::string& name) {
    static const std::pair<const char*, tPortKind> kKinds[] = {{"ttyUSB", tPortKind::Usb},
                                                               {"ttyACM", tPortKind::Acm},
                                                               {"ttyAMA", tPortKind::Amba},
                                                               {"rfcomm", tPortKind::Rfcomm},
                                                               {"ttyS", tPortKind::Uart}};
    for (const auto& [prefix, kind] : kKinds) {
        const std::string digits = name.substr(std::min(name.size(), std::string(prefix).size()));
        if (name.rfind(prefix, 0) == 0 && !digits.empty() &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return kind;
    }
    return std::nullopt;
}

// The model's description of one tty.
struct tTty {
    explicit tTty(const std::string& ttyName) : name(ttyName), kind(KindOf(ttyName)) {}

    std::string name;
    std::optional<tPortKind> kind;  // of the name
    bool uart = false;              // what HasUart must say of a ttyS
    std::string driver;
    std::optional<tUsbDevice> usb;
};

unsigned long TrailingNumber(const std::string& name) {
    std::size_t at = name.size();
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
    unsigned long number = 0;
    std::from_chars(name.data() + at, name.data() + name.size(), number);
    return number;
}

// An attribute as sysfs gives it: the first line, trailing white space cut.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

std::string Shown(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::optional<std::uint16_t> HexId(const std::string& written) {
    const std::string text = FirstLine(written);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

class tPortRun {
public:
    explicit tPortRun(tInput& input) : input_(input) {}

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) Build();
        const std::vector<tPortInfo> ports = ListPorts(tree_.Roots());
        CheckList(ports);
        for (const tPortInfo& port : ports) CheckPort(port);
    }

private:
    // --- the tree and its model -----------------------------------------------------

    void Build() {
        switch (input_.Below(8)) {
            case 0:
                return Uart();
            case 1:
                return Usb();
            case 2:
                return Virtual();
            case 3:
                return OtherTty();
            case 4:
                return ByIdLink();
            case 5:
                return RemoveNode();
            case 6:
                tree_.Remove(tree_.Sys("class/tty"));
                sysfs_ = false;
                return;
            default:
                return LoneNode();
        }
    }

    // A fresh name of the prefix, or none when the input gives one in use.
    std::optional<std::string> NewName(const std::string& prefix) {
        const std::string name = prefix + std::to_string(input_.Below(24));
        if (!names_.insert(name).second) return std::nullopt;
        return name;
    }

    // A safe word of the input, for link names: no path separators, no dots alone.
    std::string Word(const char* fallback) {
        std::string word;
        for (const std::uint8_t byte : input_.Take(input_.Below(12))) {
            const bool plain = std::isalnum(byte) != 0 || byte == '-' || byte == '_' || byte == ':';
            word.push_back(plain ? static_cast<char>(byte) : '_');
        }
        return word.empty() ? fallback : word;
    }

    void Uart() {
        if (!sysfs_) return;
        const auto name = NewName(input_.Flag() ? "ttyS" : "ttyAMA");
        if (!name) return;
        FakeUart uart;
        uart.name = *name;
        if (input_.Below(4) != 0) uart.type = input_.Pick(kUartTypes);
        uart.hardware = "devices/platform/port" + std::to_string(++devices_);
        const tUartDriver& driver = input_.Pick(kUartDrivers);
        uart.bus = driver.bus;
        uart.driver = driver.driver;
        uart.serialCore = input_.Flag();
        tree_.AddUart(uart);

        tTty tty(*name);
        tty.driver = uart.driver;
        std::optional<unsigned long> type;
        if (uart.type) {
            const std::string text = FirstLine(*uart.type);
            unsigned long value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (!text.empty() && error == std::errc() && end == text.data() + text.size())
                type = value;
        }
        tty.uart = type ? *type != 0 : !tty.driver.empty() && tty.driver != "serial8250";
        ttys_.insert_or_assign(*name, tty);
    }

    void Usb() {
        if (!sysfs_) return;
        const bool acm = input_.Flag();
        const auto name = NewName(acm ? "ttyACM" : "ttyUSB");
        if (!name) return;
        FakeUsbPort port;
        port.name = *name;
        port.driver = acm ? "cdc_acm" : input_.Pick(kUsbDrivers);
        port.usbPort = "1-" + std::to_string(++devices_);
        port.vendor = input_.Pick(kIds);
        port.product = input_.Pick(kIds);
        const auto text = [this]() -> std::optional<std::string> {
            if (input_.Below(3) == 0) return std::nullopt;
            const auto bytes = input_.Take(input_.Below(16));
            return std::string(bytes.begin(), bytes.end());
        };
        port.serial = text();
        port.manufacturer = text();
        port.productName = text();
        if (input_.Flag()) port.byId = NewLink("usb-" + Word("adapter"));
        tree_.AddUsbPort(port);

        tTty tty(*name);
        tty.driver = port.driver;
        const auto vendor = HexId(port.vendor);
        const auto product = HexId(port.product);
        if (vendor && product) {
            const auto attribute = [](const std::optional<std::string>& value) {
                return value ? Shown(FirstLine(*value)) : std::string();
            };
            tty.usb = tUsbDevice{*vendor, *product, attribute(port.serial),
                                 attribute(port.manufacturer), attribute(port.productName)};
        }
        ttys_.insert_or_assign(*name, tty);
        if (!port.byId.empty()) links_[port.byId] = *name;
    }

    void Virtual() {
        if (!sysfs_) return;
        const auto name = NewName(input_.Flag() ? "rfcomm" : input_.Pick(kOtherPrefixes));
        if (!name) return;
        tree_.AddTty(*name, "");
        ttys_.insert_or_assign(*name, tTty(*name));
    }

    // A tty on hardware of its own, with a driver or none.
    void OtherTty() {
        if (!sysfs_) return;
        const auto name = NewName(input_.Pick(kOtherPrefixes));
        if (!name) return;
        const std::string device = "devices/pci0000:00/card" + std::to_string(++devices_);
        tTty tty(*name);
        if (input_.Flag()) {
            tty.driver = "vendor_" + std::to_string(devices_);
            fs::create_directories(tree_.Sys(device));
            tree_.BindDriver(device, "pci", tty.driver);
        }
        tree_.AddTty(*name, device);
        // A ttyS that no port type marks: the driver decides.
        tty.uart = !tty.driver.empty();
        ttys_.insert_or_assign(*name, tty);
    }

    std::string NewLink(std::string link) {
        while (!linkNames_.insert(link).second) link += "_";
        return link;
    }

    // A by-id link to a name of a tty, of a node alone, or of nothing.
    void ByIdLink() {
        std::string target;
        if (!names_.empty() && input_.Flag()) {
            auto it = names_.begin();
            std::advance(
                it, input_.Below(static_cast<unsigned>(std::min<std::size_t>(names_.size(), 256))));
            target = *it;
        } else {
            target = input_.Pick(kOtherPrefixes);
            target += std::to_string(input_.Below(24));
        }
        const std::string link = NewLink(Word("link"));
        tree_.AddByIdLink(link, target);
        links_[link] = target;
    }

    void RemoveNode() {
        if (names_.empty()) return;
        auto it = names_.begin();
        std::advance(
            it, input_.Below(static_cast<unsigned>(std::min<std::size_t>(names_.size(), 256))));
        tree_.Remove(tree_.Dev(*it));
        gone_.insert(*it);
    }

    // A device node without a tty in sysfs.
    void LoneNode() {
        const auto name = NewName(input_.Pick(kOtherPrefixes));
        if (!name) return;
        tree_.WriteFile(tree_.Dev(*name));
        lone_.insert(*name);
    }

    bool NodeThere(const std::string& name) const {
        return gone_.count(name) == 0 && (ttys_.count(name) != 0 || lone_.count(name) != 0);
    }

    // --- what the list must be --------------------------------------------------

    std::string NodePath(const std::string& name) const {
        return (fs::path(tree_.Roots().dev) / name).lexically_normal().string();
    }

    tPortInfo Port(const std::string& name, tPortKind kind, const tTty* details) const {
        tPortInfo port;
        port.path = NodePath(name);
        port.name = name;
        port.kind = kind;
        if (details != nullptr) {
            port.driver = details->driver;
            port.usb = details->usb;
        }
        return port;
    }

    std::vector<tPortInfo> Expected() const {
        std::vector<tPortInfo> ports;
        if (sysfs_) {
            for (const auto& [name, tty] : ttys_) {
                if (!tty.kind || !NodeThere(name)) continue;
                if (*tty.kind == tPortKind::Uart && !tty.uart) continue;
                ports.push_back(Port(name, *tty.kind, &tty));
            }
        } else {
            for (const std::string& name : names_) {
                const auto kind = KindOf(name);
                if (kind && *kind != tPortKind::Uart && NodeThere(name))
                    ports.push_back(Port(name, *kind, nullptr));
            }
        }
        for (const auto& entry : links_) {  // in the order of their names
            const std::string& link = entry.first;
            const std::string& target = entry.second;
            if (!NodeThere(target)) continue;
            const std::string path = (fs::path(tree_.Roots().dev) / "serial/by-id" / link).string();
            const auto known = std::find_if(ports.begin(), ports.end(),
                                            [&](const tPortInfo& p) { return p.name == target; });
            if (known != ports.end()) {
                if (known->byId.empty()) known->byId = path;
                continue;
            }
            if (KindOf(target)) continue;
            const auto tty = ttys_.find(target);
            ports.push_back(Port(target, tPortKind::Other,
                                 sysfs_ && tty != ttys_.end() ? &tty->second : nullptr));
            ports.back().byId = path;
        }
        std::sort(ports.begin(), ports.end(), [](const tPortInfo& a, const tPortInfo& b) {
            return std::make_tuple(a.kind, TrailingNumber(a.name), a.name) <
                   std::make_tuple(b.kind, TrailingNumber(b.name), b.name);
        });
        return ports;
    }

    // --- the oracles -------------------------------------------------------------

    void CheckList(const std::vector<tPortInfo>& ports) const {
        const std::vector<tPortInfo> expected = Expected();
        const auto describe = [](const std::vector<tPortInfo>& list) {
            std::string text;
            for (const tPortInfo& p : list) text += " " + PortLabel(p);
            return text;
        };
        if (ports.size() != expected.size())
            Fail("listed" + describe(ports) + "; the tree holds" + describe(expected));
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const tPortInfo& a = ports[i];
            const tPortInfo& b = expected[i];
            const bool usbSame =
                a.usb.has_value() == b.usb.has_value() &&
                (!a.usb ||
                 (a.usb->vendorId == b.usb->vendorId && a.usb->productId == b.usb->productId &&
                  a.usb->serial == b.usb->serial && a.usb->manufacturer == b.usb->manufacturer &&
                  a.usb->product == b.usb->product));
            if (a.path != b.path || a.name != b.name || a.kind != b.kind || a.byId != b.byId ||
                a.driver != b.driver || !usbSame)
                Fail("port " + std::to_string(i) + " listed as " + PortLabel(a) + " (" +
                     PortKindName(a.kind) + "), the tree holds " + PortLabel(b) + " (" +
                     PortKindName(b.kind) + ")");
        }
    }

    void CheckPort(const tPortInfo& port) const {
        const std::string top = fs::path(tree_.Roots().dev).lexically_normal().string() + "/";
        if (port.path.rfind(top, 0) != 0) Fail("a port outside the tree: " + port.path);
        if (!port.byId.empty() && port.byId.rfind(top + "serial/by-id/", 0) != 0)
            Fail("a by-id link outside the tree: " + port.byId);
        const tPortIdentity identity = IdentifyPort(port.path, tree_.Roots());
        if (identity.byId != port.byId)
            Fail("the identity of " + port.path + " is '" + identity.byId + "', listed '" +
                 port.byId + "'");
        // A port built in keeps its name; one that comes and goes only by its link.
        const bool builtIn = port.kind == tPortKind::Uart || port.kind == tPortKind::Amba;
        if (identity.pathStays != builtIn)
            Fail("the identity of " + port.path + (builtIn ? " does not keep" : " keeps") +
                 " its path");
        const std::string found = identity.Followed() ? port.path : "";
        if (FindPort(identity) != found)
            Fail("the identity of " + port.path + " finds '" + FindPort(identity) + "'");
        const std::string label = PortLabel(port);
        if (label.rfind(port.path, 0) != 0) Fail("a label without its path: " + label);
        if (std::any_of(label.begin(), label.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            Fail("a label with a control character: " + Shown(label));
    }

    tInput& input_;
    FakeTree tree_;
    bool sysfs_ = true;
    int devices_ = 0;
    std::set<std::string> names_;       // every tty and node name made
    std::map<std::string, tTty> ttys_;  // ttys of sysfs
    std::set<std::string> lone_;        // nodes without a tty
    std::set<std::string> gone_;        // nodes taken away
    std::set<std::string> linkNames_;
    std::map<std::string, std::string> links_;  // by-id link: target name
};

}  // namespace
}  // namespace wirelab::fuzz

// A tree is made and taken away for every input: in memory where there is a
// place for it, not on a disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tPortRun>(data, size);
}
