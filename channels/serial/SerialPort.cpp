#include "channels/serial/SerialPort.h"

#include <string>
#include <utility>

namespace wirelab {

namespace {

tSerialPortOpener& OpenerInPlace() {
    static tSerialPortOpener opener;
    return opener;
}

}  // namespace

std::string ComPortPath(int port) {
    return "/dev/ttyS" + std::to_string(port - 1);
}

const char* PortStatusText(tPortStatus status) {
    switch (status) {
        case tPortStatus::Ok:
            return "ok";
        case tPortStatus::NotFound:
            return "no such device";
        case tPortStatus::Busy:
            return "in use by another program";
        case tPortStatus::Unsupported:
            return "not supported by the driver";
        case tPortStatus::Gone:
            return "device gone";
        case tPortStatus::Failed:
            break;
    }
    return "failed";
}

std::unique_ptr<tSerialPort> OpenSerialPort(const std::string& device, tPortStatus& status) {
    std::string reason;
    return OpenSerialPort(device, status, reason);
}

std::unique_ptr<tSerialPort> OpenSerialPort(const std::string& device, tPortStatus& status,
                                            std::string& reason) {
    reason.clear();
    const tSerialPortOpener& opener = OpenerInPlace();
    if (!opener) return OpenPosixSerialPort(device, status, reason);
    std::unique_ptr<tSerialPort> port = opener(device, status);
    if (!port) reason = device + ": " + PortStatusText(status);
    return port;
}

tSerialPortOpener SetSerialPortOpener(tSerialPortOpener opener) {
    return std::exchange(OpenerInPlace(), std::move(opener));
}

}  // namespace wirelab
