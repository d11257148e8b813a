#include "tests/support/Pty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace wirelab {

PtyCore::PtyCore() {
    std::array<char, 128> name{};
    if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
        error_ = std::string("openpty failed: ") + std::strerror(errno);
        master_ = slave_ = -1;
        return;
    }
    slaveName_ = name.data();
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyCore::~PtyCore() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
}

std::size_t PtyCore::Take(std::uint8_t* data, std::size_t capacity) {
    if (capacity == 0) return 0;
    const ssize_t count = read(master_, data, capacity);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::size_t PtyCore::Give(const std::uint8_t* data, std::size_t length) {
    if (length == 0) return 0;
    const ssize_t count = write(master_, data, length);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::vector<std::uint8_t> PtyCore::ReadMaster() {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk{};
    for (std::size_t count = 0; (count = Take(chunk.data(), chunk.size())) > 0;)
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + count);
    return bytes;
}

std::size_t PtyCore::SlaveWaiting() const {
    int waiting = 0;
    return ioctl(slave_, FIONREAD, &waiting) == 0 ? static_cast<std::size_t>(waiting) : 0;
}

void PtyCore::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

termios PtyCore::SlaveSettings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
}

tPosixRates PtyCore::SlaveRates() const {
    return PosixRates(slave_);
}

}  // namespace wirelab
