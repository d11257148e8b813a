#include "channels/SerialPort.h"

#include <utility>

namespace wirelab {

namespace {

tSerialPortOpener& OpenerInPlace()
{
    static tSerialPortOpener opener;
    return opener;
}

}  // namespace

std::unique_ptr<tSerialPort> OpenSerialPort(const std::string& device, tPortStatus& status)
{
    const tSerialPortOpener& opener = OpenerInPlace();
    return opener ? opener(device, status) : OpenPosixSerialPort(device, status);
}

tSerialPortOpener SetSerialPortOpener(tSerialPortOpener opener)
{
    return std::exchange(OpenerInPlace(), std::move(opener));
}

}  // namespace wirelab
