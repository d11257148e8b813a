// A tty in sysfs: sys/class/tty/<name> links to its folder under
// sys/devices, whose "device" link leads to the hardware. Drivers and USB
// attributes are found by walking up from there, as the kernel nests devices:
//   usb1/1-2 (idVendor, idProduct, serial …) / 1-2:1.0 (cdc_acm) / ttyUSB0 (ftdi_sio)

#include "ports/PortSysfs.h"

#include <charconv>
#include <filesystem>

#include "ports/PortFiles.h"

namespace wirelab {

namespace {

namespace fs = std::filesystem;

// Deeper than any device nesting sysfs has; a bound for strange trees.
constexpr int kMaxLevels = 32;

// The serial core's port type where no UART answered (PORT_UNKNOWN): the 8250
// driver registers its ports at boot whether or not there is hardware.
constexpr unsigned long kUnknownUartType = 0;

// The driver owning those placeholder ports.
constexpr std::string_view kPlaceholderDriver = "serial8250";

// USB strings are shown in lists and terminals; a device must not send
// control sequences there.
std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::optional<unsigned long> ParseNumber(const std::string& text, int base) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Since 6.5 the serial core puts its own "port" and "ctrl" devices between a
// tty and the hardware; their drivers say nothing about the hardware.
bool IsSerialCoreDriver(const fs::path& driverLink) {
    return driverLink.parent_path().parent_path().filename() == "serial-base";
}

std::string DriverOf(fs::path device) {
    for (int level = 0; level < kMaxLevels; ++level) {
        std::error_code error;
        const fs::path driver = fs::read_symlink(device / "driver", error);
        if (error) return "";
        if (!IsSerialCoreDriver(driver)) return Printable(driver.filename().string());
        device = device.parent_path();
    }
    return "";
}

std::string OptionalAttribute(const fs::path& file) {
    return Printable(ReadAttribute(file).value_or(""));
}

std::optional<tUsbDevice> UsbDeviceAt(const fs::path& folder) {
    const auto vendor = ReadAttribute(folder / "idVendor");
    const auto product = ReadAttribute(folder / "idProduct");
    if (!vendor || !product) return std::nullopt;
    const auto vendorId = ParseNumber(*vendor, 16);
    const auto productId = ParseNumber(*product, 16);
    if (!vendorId || !productId || *vendorId > 0xFFFF || *productId > 0xFFFF) return std::nullopt;
    return tUsbDevice{static_cast<std::uint16_t>(*vendorId), static_cast<std::uint16_t>(*productId),
                      OptionalAttribute(folder / "serial"),
                      OptionalAttribute(folder / "manufacturer"),
                      OptionalAttribute(folder / "product")};
}

std::optional<tUsbDevice> UsbDeviceAbove(fs::path device, const fs::path& sysRoot) {
    for (int level = 0; level < kMaxLevels && device != sysRoot && device.has_relative_path();
         ++level) {
        if (auto usb = UsbDeviceAt(device)) return usb;
        device = device.parent_path();
    }
    return std::nullopt;
}

}  // namespace

tTtyDetails ReadTtyDetails(const std::string& sys, const std::string& name) {
    tTtyDetails details;
    const fs::path tty = fs::path(sys) / "class" / "tty" / name;
    if (const auto type = ReadAttribute(tty / "type")) details.uartType = ParseNumber(*type, 10);
    std::error_code error;
    // Virtual ttys (rfcomm) have no device link: nothing more is known.
    const fs::path device = fs::canonical(tty / "device", error);
    if (error) return details;
    details.driver = DriverOf(device);
    details.usb = UsbDeviceAbove(device, fs::canonical(sys, error));
    return details;
}

// The port type decides where the serial core gives one; without it, a bound
// driver other than the one owning the placeholders.
bool HasUart(const tTtyDetails& details) {
    if (details.uartType) return *details.uartType != kUnknownUartType;
    return !details.driver.empty() && details.driver != kPlaceholderDriver;
}

}  // namespace wirelab
