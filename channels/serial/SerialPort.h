#pragma once
// The serial port as tChnCom sees it: a small platform interface with one
// POSIX implementation, and a hook through which tests put their own ports
// in place of devices.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "channels/core/WaitFd.h"

namespace wirelab {

// Outcome of one platform call; errno is turned into it in one place.
enum class tPortStatus {
    Ok,           // the call did what was asked
    NotFound,     // no such device
    Busy,         // the device is held by another user
    Unsupported,  // the driver refuses a setting (rate, data bits)
    Gone,         // the device disappeared or hung up
    Failed,       // any other failure of the platform
};

// Modem status bits of the receive side.
inline constexpr std::uint8_t kModemCTS = 0x10;  // clear to send
inline constexpr std::uint8_t kModemDSR = 0x20;  // data set ready
inline constexpr std::uint8_t kModemRI = 0x40;   // ring indicator
inline constexpr std::uint8_t kModemDCD = 0x80;  // receive line signal detect

// Line-error bits: receive errors since the last status query.
inline constexpr std::uint32_t kLineOverflow = 0x01;  // input queue overflow
inline constexpr std::uint32_t kLineOverrun = 0x02;   // character overrun
inline constexpr std::uint32_t kLineParity = 0x04;    // parity error
inline constexpr std::uint32_t kLineFraming = 0x08;   // framing error
inline constexpr std::uint32_t kLineBreak = 0x10;     // break received
inline constexpr std::uint32_t kLineErrorMask = 0x1F;

// Send-error bits: transmit errors since the last status query.
inline constexpr std::uint32_t kSendQueueFull = 0x100;  // a block did not fit the output queue
inline constexpr std::uint32_t kSendIoError = 0x400;    // the device refused bytes
inline constexpr std::uint32_t kSendErrorMask = 0x500;

// Both queues hold this many bytes; a block longer than that is never written.
inline constexpr std::size_t kPortQueueSize = 4000;

enum class tParity : std::uint8_t { None = 0, Odd = 1, Even = 2 };

// Who holds the sender back: nobody, the CTS line (and our RTS tells the far
// end to wait), or the XOFF and XON characters in both directions.
enum class tFlowControl : std::uint8_t { None = 0, RtsCts = 1, XonXoff = 2 };

struct tLineSettings {
    std::uint32_t baud = 9600;  // any rate; rates without a constant go by BOTHER
    std::uint8_t dataBits = 8;  // 5..8
    tParity parity = tParity::None;
    std::uint8_t stopBits = 1;  // 1 or 2
    tFlowControl flow = tFlowControl::None;
};

struct tQueueStatus {
    std::size_t inQueue = 0;   // bytes waiting to be read
    std::size_t outQueue = 0;  // bytes written but not yet sent
    std::uint32_t errors = 0;  // line-error and send-error bits, cleared by the query
};

// An open, exclusively held port. Destroying it releases the device.
class tSerialPort {
public:
    virtual ~tSerialPort() = default;
    // Raw 8-bit-clean line: no echo, flow control only as settings ask. A byte
    // with a parity or framing error is read as received; the error shows in the
    // next QueryStatus.
    virtual tPortStatus Configure(const tLineSettings& settings) = 0;
    // Discards queued bytes of the directions asked for.
    virtual tPortStatus Purge(bool input, bool output) = 0;
    virtual tPortStatus SetDtr(bool on) = 0;
    virtual tPortStatus SetRts(bool on) = 0;
    // Holds the transmit line in the break condition (on) or lets it go (off);
    // never waits. A driver without breaks (a pseudo-terminal) accepts both.
    virtual tPortStatus SetBreak(bool on) = 0;
    // kModemCTS | kModemDSR | kModemRI | kModemDCD as far as they are on.
    virtual tPortStatus ModemStatus(std::uint8_t& bits) = 0;
    // Queue counts and the errors collected since the last query.
    virtual tPortStatus QueryStatus(tQueueStatus& status) = 0;
    // Never waits: got is the number of bytes read, 0 when none are waiting.
    virtual tPortStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) = 0;
    // Takes the whole block into the output queue or none of it (written 0,
    // kSendQueueFull); never waits for the line.
    virtual tPortStatus Write(const std::uint8_t* data, std::size_t length,
                              std::size_t& written) = 0;
    // Hands the output queue to the line and waits until it is sent; with flow
    // control it does not wait, as the far end may hold the line for ever.
    virtual tPortStatus Drain() = 0;
    // The descriptor to wait on for bytes to read, and also for room to write
    // while written bytes wait for the driver; fd -1 for a port without one.
    virtual tWaitFd Wait() const { return {-1, 0}; }
};

// The device of serial port number port (COM=n, from 1): /dev/ttyS<n-1>.
std::string ComPortPath(int port);

// A few words for a status, for a message: "no such device", "device gone".
const char* PortStatusText(tPortStatus status);

using tSerialPortOpener =
    std::function<std::unique_ptr<tSerialPort>(const std::string& device, tPortStatus& status)>;

// Opens a device exclusively through the opener in place (the POSIX one
// unless a test has put its own). nullptr with the status when it fails;
// reason then names the device and what went wrong in the system's words
// ("/dev/ttyS1: No such file or directory"), or PortStatusText for an opener
// that gives none.
std::unique_ptr<tSerialPort> OpenSerialPort(const std::string& device, tPortStatus& status);
std::unique_ptr<tSerialPort> OpenSerialPort(const std::string& device, tPortStatus& status,
                                            std::string& reason);

// Opens a path that leads to a tty (a device node, or a link to one anywhere):
// O_NOCTTY | O_NONBLOCK, flock and TIOCEXCL. Any other file is refused unopened.
std::unique_ptr<tSerialPort> OpenPosixSerialPort(const std::string& device, tPortStatus& status);
std::unique_ptr<tSerialPort> OpenPosixSerialPort(const std::string& device, tPortStatus& status,
                                                 std::string& reason);

// Puts an opener in place for the whole process and returns the one before;
// an empty opener brings back OpenPosixSerialPort.
tSerialPortOpener SetSerialPortOpener(tSerialPortOpener opener);

}  // namespace wirelab
