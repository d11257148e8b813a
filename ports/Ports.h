#pragma once
// The serial devices of this machine as sysfs and /dev show them: a list to
// choose from. No toolkit, and nothing here waits.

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

}  // namespace wirelab
