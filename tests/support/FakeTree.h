#pragma once
// A fake /sys and /dev in a temporary folder, laid out as the kernel and udev
// lay out the real ones (relative links included), so the port library reads
// it through the same paths as on a machine.

#include <filesystem>
#include <optional>
#include <string>

#include "ports/Ports.h"

namespace wirelab {

// A ttyS, ttyAMA or other serial-core port.
struct FakeUart {
    std::string name;                 // ttyS0
    std::optional<std::string> type;  // contents of its type file; none: no file
    std::string hardware;             // the device folder under sys: devices/pnp0/00:01
    std::string bus;                  // bus and driver bound to it; "" driver: none
    std::string driver;
    bool serialCore = false;  // kernels from 6.5: ctrl and port devices between tty and hardware
};

// A USB serial adapter (ttyUSB, driver on the interface and the port) or a CDC
// ACM device (ttyACM, driver on the interface).
struct FakeUsbPort {
    std::string name;     // ttyUSB0
    std::string driver;   // ftdi_sio, cdc_acm
    std::string usbPort;  // the USB device folder's name: 1-2
    std::string vendor = "0403";
    std::string product = "6001";
    std::optional<std::string> serial;  // none: no file, as devices without the string
    std::optional<std::string> manufacturer;
    std::optional<std::string> productName;
    std::string byId;  // "" no link
};

// An FTDI adapter with all its strings and its by-id link.
FakeUsbPort FakeFtdi(const std::string& name, const std::string& usbPort,
                     const std::string& serial);

class FakeTree {
public:
    // Empty sys/class/tty and dev; throws when no temporary folder can be made.
    FakeTree();
    ~FakeTree();
    FakeTree(const FakeTree&) = delete;
    FakeTree& operator=(const FakeTree&) = delete;

    const tPortRoots& Roots() const { return roots_; }
    std::filesystem::path Sys(const std::filesystem::path& inside) const;
    std::filesystem::path Dev(const std::filesystem::path& inside) const;

    void WriteFile(const std::filesystem::path& file, const std::string& text = "");
    // A relative link, as sysfs and udev make them.
    void MakeLink(const std::filesystem::path& link, const std::filesystem::path& target);
    void Remove(const std::filesystem::path& path);

    // sys/<device>/tty/<name> with its class link, its device link (none for
    // "": a virtual tty) and its /dev node.
    void AddTty(const std::string& name, const std::string& device);
    // sys/<device>/driver -> sys/bus/<bus>/drivers/<driver>
    void BindDriver(const std::string& device, const std::string& bus, const std::string& driver);
    // dev/serial/by-id/<link> -> ../../<name>
    void AddByIdLink(const std::string& link, const std::string& name);

    void AddUart(const FakeUart& uart);
    void AddUsbPort(const FakeUsbPort& port);

private:
    std::filesystem::path top_;
    tPortRoots roots_;
};

// inotify queues an event while the call causing it runs; the bounded wait
// on the fd shows that the fd signals what Poll() will take.
bool Readable(const tPortWatcher& watcher);
// Readable, and Poll() says the ports changed.
bool ChangeSeen(tPortWatcher& watcher);

}  // namespace wirelab
