#include "tests/support/FakeTree.h"

#include <poll.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace wirelab {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsbHost = "devices/pci0000:00/0000:00:14.0/usb1";

}  // namespace

FakeUsbPort FakeFtdi(const std::string& name, const std::string& usbPort,
                     const std::string& serial) {
    return {name,
            "ftdi_sio",
            usbPort,
            "0403",
            "6001",
            serial,
            "FTDI",
            "FT232R USB UART",
            "usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0"};
}

FakeTree::FakeTree() {
    std::string pattern = (fs::temp_directory_path() / "wirelab-ports-XXXXXX").string();
    // Thrown, it fails the running test, as any exception a test meets does.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary folder for the fake tree");
    top_ = pattern;
    roots_ = {(top_ / "sys").string(), (top_ / "dev").string()};
    fs::create_directories(Sys("class/tty"));
    fs::create_directories(Dev(""));
}

FakeTree::~FakeTree() {
    std::error_code error;
    if (!top_.empty()) fs::remove_all(top_, error);
}

fs::path FakeTree::Sys(const fs::path& inside) const {
    return fs::path(roots_.sys) / inside;
}

fs::path FakeTree::Dev(const fs::path& inside) const {
    return fs::path(roots_.dev) / inside;
}

void FakeTree::WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void FakeTree::MakeLink(const fs::path& link, const fs::path& target) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target.lexically_relative(link.parent_path()), link);
}

void FakeTree::Remove(const fs::path& path) {
    fs::remove_all(path);
}

void FakeTree::AddTty(const std::string& name, const std::string& device) {
    const fs::path folder = Sys(device.empty() ? "devices/virtual/tty" : device + "/tty") / name;
    WriteFile(folder / "dev", "188:0\n");
    if (!device.empty()) MakeLink(folder / "device", Sys(device));
    MakeLink(Sys("class/tty") / name, folder);
    WriteFile(Dev(name));
}

void FakeTree::BindDriver(const std::string& device, const std::string& bus,
                          const std::string& driver) {
    const fs::path folder = Sys("bus") / bus / "drivers" / driver;
    fs::create_directories(folder);
    MakeLink(Sys(device) / "driver", folder);
}

void FakeTree::AddByIdLink(const std::string& link, const std::string& name) {
    MakeLink(Dev("serial/by-id") / link, Dev(name));
}

void FakeTree::AddUart(const FakeUart& uart) {
    fs::create_directories(Sys(uart.hardware));
    if (!uart.driver.empty()) BindDriver(uart.hardware, uart.bus, uart.driver);
    std::string device = uart.hardware;
    if (uart.serialCore) {
        const std::string base = fs::path(uart.hardware).filename().string();
        const std::string ctrl = uart.hardware + "/" + base + ":0";
        device = ctrl + "/" + base + ":0.0";
        fs::create_directories(Sys(device));
        BindDriver(ctrl, "serial-base", "ctrl");
        BindDriver(device, "serial-base", "port");
    }
    AddTty(uart.name, device);
    if (uart.type) WriteFile(Sys("class/tty") / uart.name / "type", *uart.type + "\n");
}

void FakeTree::AddUsbPort(const FakeUsbPort& port) {
    const std::string usbDevice = std::string(kUsbHost) + "/" + port.usbPort;
    const std::string interface = usbDevice + "/" + port.usbPort + ":1.0";
    const fs::path attributes = Sys(usbDevice);
    WriteFile(attributes / "idVendor", port.vendor + "\n");
    WriteFile(attributes / "idProduct", port.product + "\n");
    if (port.serial) WriteFile(attributes / "serial", *port.serial + "\n");
    if (port.manufacturer) WriteFile(attributes / "manufacturer", *port.manufacturer + "\n");
    if (port.productName) WriteFile(attributes / "product", *port.productName + "\n");
    BindDriver(usbDevice, "usb", "usb");
    BindDriver(interface, "usb", port.driver);
    const bool acm = port.name.starts_with("ttyACM");
    // A USB serial driver makes a port device of its own below the interface.
    const std::string device = acm ? interface : interface + "/" + port.name;
    if (!acm) {
        fs::create_directories(Sys(device));
        BindDriver(device, "usb-serial", port.driver);
    }
    AddTty(port.name, device);
    if (!port.byId.empty()) AddByIdLink(port.byId, port.name);
}

bool Readable(const tPortWatcher& watcher) {
    pollfd waiting{watcher.Fd(), POLLIN, 0};
    return ::poll(&waiting, 1, 1000) == 1;
}

bool ChangeSeen(tPortWatcher& watcher) {
    return Readable(watcher) && watcher.Poll();
}

}  // namespace wirelab
