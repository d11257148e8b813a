#pragma once
// The serial devices of this machine as sysfs and /dev show them: a list to
// choose from, a watcher that says when the list may have changed, and an
// identity that finds a device again when it returns under another name.
// No toolkit, and nothing here waits.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wirelab {

// Where the system's trees are; tests point both at a fake tree.
struct tPortRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

// The kinds of port, in the order the list shows them.
enum class tPortKind : std::uint8_t {
    Uart,    // ttyS<n> with a UART behind it
    Usb,     // ttyUSB<n>: USB serial adapters
    Acm,     // ttyACM<n>: USB CDC ACM modems and boards
    Amba,    // ttyAMA<n>: ARM PrimeCell UARTs
    Rfcomm,  // rfcomm<n>: bound Bluetooth serial links
    Other,   // any other tty, known through its /dev/serial/by-id link only
};

// The USB device a port belongs to. The strings are what the device reports,
// control characters replaced by '?'; "" where it reports none.
struct tUsbDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
    std::string manufacturer;
    std::string product;
};

struct tPortInfo {
    std::string path;  // the device node, what DEV='…' takes: /dev/ttyUSB0
    std::string name;  // ttyUSB0
    tPortKind kind = tPortKind::Other;
    std::string byId;    // the /dev/serial/by-id/… link to it; "" when none
    std::string driver;  // kernel driver (serial8250, ftdi_sio, cdc_acm, uart-pl011); "" unknown
    std::optional<tUsbDevice> usb;  // set when the port sits on a USB device
};

// The ports present, ordered by kind, then number: the ttys of
// sys/class/tty whose node is in dev (without sysfs: the dev nodes, no ttyS),
// a ttyS only with a UART behind it, plus ttys reached by by-id links only.
// Never fails: what cannot be read is left out; neither tree → empty.
std::vector<tPortInfo> ListPorts(const tPortRoots& roots = {});

// One line for a chooser: the path, then what is known in parentheses.
std::string PortLabel(const tPortInfo& port);

// "uart", "usb", "acm", "amba", "rfcomm" or "other", for lists and JSON.
const char* PortKindName(tPortKind kind);

// What a device is known by across unplugging: its by-id link when it has one
// (the same adapter keeps it under any /dev/ttyUSBn), else the path itself
// when that name stays with the device: a link the user named, or a port
// built into the machine (a UART). A pseudo-terminal's number goes to the next
// program that asks for one at once, and a USB adapter's number without a
// by-id link to the next adapter: such a path is never taken for the device.
struct tPortIdentity {
    std::string byId;        // /dev/serial/by-id/… ; "" when the device had none
    std::string path;        // the path connected to
    bool pathStays = false;  // the path names this device whenever it is there
    // Whether the device can be found again at all.
    bool Followed() const { return !byId.empty() || pathStays; }
};

// The identity of the device at path. Never fails: a path that is absent or
// has no by-id link (a pty, a ttyS) is its own identity.
tPortIdentity IdentifyPort(const std::string& path, const tPortRoots& roots = {});

// Where that device is now: the by-id link's target, or the path when it
// stays with the device; "" while it is absent, and always for a device that
// is not Followed().
std::string FindPort(const tPortIdentity& identity);

// Why a device is not Followed(), for a person: "/dev/pts/3 is a
// pseudo-terminal: its number is given to the next program at once"; "" when
// it is.
std::string WhyNotFollowed(const tPortIdentity& identity);

// Watches the dev root and its serial/by-id folder (which come and go
// themselves) through inotify, for callers that poll: the bench's timer or a
// poll() loop.
class tPortWatcher {
public:
    explicit tPortWatcher(const tPortRoots& roots = {});
    ~tPortWatcher();
    tPortWatcher(const tPortWatcher&) = delete;
    tPortWatcher& operator=(const tPortWatcher&) = delete;

    // False when the dev root cannot be watched (absent, no inotify left) or
    // has been removed; Poll() then always returns false.
    bool Watching() const { return devWatch_ >= 0; }
    // Why it is not watching; "" while it is.
    const std::string& Error() const { return error_; }
    // Readable while events wait, for a QSocketNotifier or poll(); -1 when
    // inotify could not be had.
    int Fd() const { return fd_; }
    // Takes the waiting events without waiting. True when a port node or a
    // by-id link appeared, disappeared, was renamed or changed owner or mode
    // (udev finishing a new node), or events were lost: list the ports again.
    bool Poll();

private:
    bool Take(int wd, std::uint32_t mask, const std::string& name);
    bool Dropped(int wd);
    void WatchSerialFolders();
    int Watch(const std::string& folder, std::uint32_t mask);

    std::string dev_;
    std::string error_;
    int fd_ = -1;
    int devWatch_ = -1;
    int serialWatch_ = -1;  // dev/serial, while it exists
    int byIdWatch_ = -1;    // dev/serial/by-id, while it exists
};

}  // namespace wirelab
