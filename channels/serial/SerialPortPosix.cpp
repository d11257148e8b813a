// The serial port over POSIX termios.

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "channels/serial/SerialPort.h"
#include "channels/serial/SerialPortTermios.h"
#include "channels/serial/SerialRatePosix.h"

namespace wirelab {

namespace {

// The one place where errno becomes a port status.
tPortStatus StatusOfErrno(int error) {
    switch (error) {
        case 0:
            return tPortStatus::Ok;
        case ENOENT:
        case ENOTDIR:
            return tPortStatus::NotFound;
        case EBUSY:
        case EWOULDBLOCK:
            return tPortStatus::Busy;
        case EINVAL:
            return tPortStatus::Unsupported;
        case EIO:
        case ENXIO:
        case ENODEV:
        case EBADF:
        case EPIPE:
            return tPortStatus::Gone;
        default:
            return tPortStatus::Failed;
    }
}

tPortStatus LastStatus() {
    return StatusOfErrno(errno);
}

// Drivers without modem lines or error counters (pseudo-terminals) answer so.
bool NotProvided(int error) {
    return error == ENOTTY || error == EINVAL;
}

struct tRateConstant {
    std::uint32_t rate;
    speed_t constant;
};

constexpr std::array kRateConstants{
    tRateConstant{50, B50},           tRateConstant{75, B75},
    tRateConstant{110, B110},         tRateConstant{134, B134},
    tRateConstant{150, B150},         tRateConstant{200, B200},
    tRateConstant{300, B300},         tRateConstant{600, B600},
    tRateConstant{1200, B1200},       tRateConstant{1800, B1800},
    tRateConstant{2400, B2400},       tRateConstant{4800, B4800},
    tRateConstant{9600, B9600},       tRateConstant{19200, B19200},
    tRateConstant{38400, B38400},     tRateConstant{57600, B57600},
    tRateConstant{115200, B115200},   tRateConstant{230400, B230400},
    tRateConstant{460800, B460800},   tRateConstant{500000, B500000},
    tRateConstant{576000, B576000},   tRateConstant{921600, B921600},
    tRateConstant{1000000, B1000000},
};

const tRateConstant* RateConstant(std::uint32_t rate) {
    for (const tRateConstant& entry : kRateConstants)
        if (entry.rate == rate) return &entry;
    return nullptr;
}

// A UART runs within 2 % of its nominal rate; a driver that rounds further
// has replaced the rate.
bool CloseEnough(std::uint32_t actual, std::uint32_t wanted) {
    const auto difference =
        std::abs(static_cast<long long>(actual) - static_cast<long long>(wanted));
    return difference * 50 <= static_cast<long long>(wanted);
}

// Unix98 pseudo-terminal slaves.
bool IsPseudoTerminal(int fd) {
    struct stat device {};
    return fstat(fd, &device) == 0 && major(device.st_rdev) >= 136 && major(device.st_rdev) <= 143;
}

class tPosixSerialPort final : public tSerialPort {
public:
    explicit tPosixSerialPort(int fd) : fd_(fd) { ReadCounters(counters_); }
    // The exclusive mark stays on the tty while others hold it open. A line the
    // far end holds back would keep close waiting for the output to drain.
    ~tPosixSerialPort() override {
        if (flow_ != tFlowControl::None) tcflush(fd_, TCOFLUSH);
        ioctl(fd_, TIOCNXCL);
        close(fd_);
    }
    tPosixSerialPort(const tPosixSerialPort&) = delete;
    tPosixSerialPort& operator=(const tPosixSerialPort&) = delete;

    tPortStatus Configure(const tLineSettings& settings) override;
    tPortStatus Purge(bool input, bool output) override;
    tPortStatus SetDtr(bool on) override { return SetLine(TIOCM_DTR, on); }
    tPortStatus SetRts(bool on) override { return SetLine(TIOCM_RTS, on); }
    tPortStatus SetBreak(bool on) override;
    tPortStatus ModemStatus(std::uint8_t& bits) override;
    tPortStatus QueryStatus(tQueueStatus& status) override;
    tPortStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override;
    tPortStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override;
    tPortStatus Drain() override;
    tWaitFd Wait() const override {
        return {fd_, static_cast<short>(pending_.empty() ? POLLIN : POLLIN | POLLOUT)};
    }

private:
    tPortStatus SetLine(int line, bool on);
    tPortStatus SetRate(termios& settings, std::uint32_t rate);
    tPortStatus Push();
    bool ReadCounters(serial_icounter_struct& counters) const;
    std::uint32_t CounterErrors();

    int fd_;
    // The output queue in front of the driver: the driver takes bytes as the
    // line frees room, and a write never waits for it.
    std::vector<std::uint8_t> pending_;
    serial_icounter_struct counters_{};
    std::uint32_t sendErrors_ = 0;
    tFlowControl flow_ = tFlowControl::None;
};

tPortStatus tPosixSerialPort::Configure(const tLineSettings& settings) {
    termios wanted{};
    if (tcgetattr(fd_, &wanted) != 0) return LastStatus();
    MakeRawLine(wanted, settings, IsPseudoTerminal(fd_));
    flow_ = settings.flow;
    return SetRate(wanted, settings.baud);
}

tPortStatus tPosixSerialPort::SetRate(termios& settings, std::uint32_t rate) {
    const tRateConstant* constant = RateConstant(rate);
    cfsetspeed(&settings, constant != nullptr ? constant->constant : B38400);
    // cfsetspeed writes the output-rate bits only; input-rate bits that an earlier
    // BOTHER rate left would keep that rate for input. Cleared, input follows output.
    settings.c_cflag &= ~CIBAUD;
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) return LastStatus();
    if (constant != nullptr) return tPortStatus::Ok;
    tPosixRates actual;
    if (int error = SetPosixCustomRate(fd_, rate, actual); error != 0) return StatusOfErrno(error);
    const bool held = CloseEnough(actual.input, rate) && CloseEnough(actual.output, rate);
    return held ? tPortStatus::Ok : tPortStatus::Unsupported;
}

tPortStatus tPosixSerialPort::Purge(bool input, bool output) {
    if (output) pending_.clear();
    if (!input && !output) return tPortStatus::Ok;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return tcflush(fd_, queue) == 0 ? tPortStatus::Ok : LastStatus();
}

tPortStatus tPosixSerialPort::SetLine(int line, bool on) {
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return tPortStatus::Ok;
    // Pseudo-terminals have no modem lines; there is nothing to drive.
    return NotProvided(errno) ? tPortStatus::Ok : LastStatus();
}

// TIOCSBRK and TIOCCBRK return at once, where tcsendbreak would wait out the break.
tPortStatus tPosixSerialPort::SetBreak(bool on) {
    return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0 ? tPortStatus::Ok : LastStatus();
}

tPortStatus tPosixSerialPort::ModemStatus(std::uint8_t& bits) {
    bits = 0;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0)
        // Pseudo-terminals have no modem lines; the status query reports none.
        return NotProvided(errno) ? tPortStatus::Ok : LastStatus();
    if (lines & TIOCM_CTS) bits |= kModemCTS;
    if (lines & TIOCM_DSR) bits |= kModemDSR;
    if (lines & TIOCM_RI) bits |= kModemRI;
    if (lines & TIOCM_CD) bits |= kModemDCD;
    return tPortStatus::Ok;
}

tPortStatus tPosixSerialPort::QueryStatus(tQueueStatus& status) {
    status = {};
    const tPortStatus pushed = Push();
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) return LastStatus();
    int unsent = 0;
    if (ioctl(fd_, TIOCOUTQ, &unsent) != 0) return LastStatus();
    status.inQueue = static_cast<std::size_t>(waiting);
    status.outQueue = static_cast<std::size_t>(unsent) + pending_.size();
    status.errors = CounterErrors() | std::exchange(sendErrors_, 0);
    return pushed;
}

tPortStatus tPosixSerialPort::Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (capacity == 0) return tPortStatus::Ok;
    const ssize_t count = read(fd_, data, capacity);
    if (count > 0) {
        got = static_cast<std::size_t>(count);
        return tPortStatus::Ok;
    }
    // A tty that has hung up reads as end of file.
    if (count == 0) return tPortStatus::Gone;
    return errno == EAGAIN || errno == EINTR ? tPortStatus::Ok : LastStatus();
}

tPortStatus tPosixSerialPort::Write(const std::uint8_t* data, std::size_t length,
                                    std::size_t& written) {
    written = 0;
    if (pending_.size() + length > kPortQueueSize) {
        sendErrors_ |= kSendQueueFull;
        return tPortStatus::Ok;
    }
    pending_.insert(pending_.end(), data, data + length);
    if (tPortStatus status = Push(); status != tPortStatus::Ok) return status;
    written = length;
    return tPortStatus::Ok;
}

tPortStatus tPosixSerialPort::Drain() {
    // Bytes the driver cannot take now stay queued for the purge that follows;
    // waiting for them could last for ever on a line nobody reads.
    if (tPortStatus status = Push(); status != tPortStatus::Ok) return status;
    // A far end that holds the line back (XOFF, CTS low) would make tcdrain wait
    // for ever.
    if (flow_ != tFlowControl::None) return tPortStatus::Ok;
    return tcdrain(fd_) == 0 ? tPortStatus::Ok : LastStatus();
}

tPortStatus tPosixSerialPort::Push() {
    while (!pending_.empty()) {
        const ssize_t count = write(fd_, pending_.data(), pending_.size());
        if (count > 0) {
            pending_.erase(pending_.begin(), pending_.begin() + count);
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) break;
        const tPortStatus status = count < 0 ? LastStatus() : tPortStatus::Failed;
        pending_.clear();
        sendErrors_ |= kSendIoError;
        return status;
    }
    return tPortStatus::Ok;
}

bool tPosixSerialPort::ReadCounters(serial_icounter_struct& counters) const {
    return ioctl(fd_, TIOCGICOUNT, &counters) == 0;
}

// Drivers that count line errors do so from the start; the bits are the
// counters that moved since the last query.
std::uint32_t tPosixSerialPort::CounterErrors() {
    serial_icounter_struct now{};
    if (!ReadCounters(now)) return 0;
    std::uint32_t bits = 0;
    if (now.buf_overrun != counters_.buf_overrun) bits |= kLineOverflow;
    if (now.overrun != counters_.overrun) bits |= kLineOverrun;
    if (now.parity != counters_.parity) bits |= kLineParity;
    if (now.frame != counters_.frame) bits |= kLineFraming;
    if (now.brk != counters_.brk) bits |= kLineBreak;
    counters_ = now;
    return bits;
}

}  // namespace

std::unique_ptr<tSerialPort> OpenPosixSerialPort(const std::string& device, tPortStatus& status) {
    std::string reason;
    return OpenPosixSerialPort(device, status, reason);
}

std::unique_ptr<tSerialPort> OpenPosixSerialPort(const std::string& device, tPortStatus& status,
                                                 std::string& reason) {
    reason.clear();
    // A parameter string names terminals, anywhere (socat's links, udev's),
    // never other files: the path must lead, through any links, to a device
    // before it is opened, and the device must be a terminal.
    struct stat node {};
    if (stat(device.c_str(), &node) != 0) {
        status = LastStatus();
        reason = device + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISCHR(node.st_mode)) {
        status = tPortStatus::Unsupported;
        reason = device + ": not a terminal";
        return nullptr;
    }
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status = LastStatus();
        reason = device + ": " + std::strerror(errno);
        return nullptr;
    }
    // flock keeps out other holders, the superuser too; TIOCEXCL also those
    // that do not lock. The lock comes first so a refused open marks nothing.
    if (!isatty(fd)) {
        status = tPortStatus::Unsupported;
        reason = device + ": not a terminal";
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        status = StatusOfErrno(error);
        // A lock held elsewhere reads as "Resource temporarily unavailable".
        reason = device + ": " +
                 (error == EWOULDBLOCK ? PortStatusText(tPortStatus::Busy) : std::strerror(error));
    } else {
        status = tPortStatus::Ok;
        return std::make_unique<tPosixSerialPort>(fd);
    }
    close(fd);
    return nullptr;
}

}  // namespace wirelab
