#pragma once
// What sysfs tells of one tty: its driver, its USB device, its UART type.

#include <optional>
#include <string>

#include "ports/Ports.h"

namespace wirelab {

struct tTtyDetails {
    std::string driver;                     // "" when no driver is bound
    std::optional<tUsbDevice> usb;          // set when it sits on a USB device
    std::optional<unsigned long> uartType;  // the serial core's port type, where it has one
};

// Reads sys/class/tty/<name>; whatever cannot be read stays empty.
tTtyDetails ReadTtyDetails(const std::string& sys, const std::string& name);

// Whether a ttyS has a UART behind it rather than being a placeholder.
bool HasUart(const tTtyDetails& details);

}  // namespace wirelab
