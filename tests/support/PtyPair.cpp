#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>

#include "tests/support/PollUntil.h"

namespace wirelab {

PtyPair::PtyPair() {
    std::array<char, 128> name{};
    if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed, errno " << errno;
        return;
    }
    slaveName_ = name.data();
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
}

void PtyPair::WriteMaster(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(master_, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(count, 0) << "the pty master took no bytes, errno " << errno;
        done += static_cast<std::size_t>(count);
    }
}

std::size_t PtyPair::WriteMasterSome(const std::uint8_t* data, std::size_t length) {
    if (length == 0) return 0;
    const ssize_t count = write(master_, data, length);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void PtyPair::WriteMaster(const std::string& text) {
    WriteMaster(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> PtyPair::ReadMaster() {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk{};
    ssize_t count = 0;
    while ((count = read(master_, chunk.data(), chunk.size())) > 0)
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + count);
    return bytes;
}

std::vector<std::uint8_t> PtyPair::ReadMaster(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    PollUntil(
        [&] {
            const std::vector<std::uint8_t> more = ReadMaster();
            bytes.insert(bytes.end(), more.begin(), more.end());
            return bytes.size() >= count;
        },
        kKernelWait);
    return bytes;
}

std::size_t PtyPair::SlaveWaiting() const {
    int waiting = 0;
    return ioctl(slave_, FIONREAD, &waiting) == 0 ? static_cast<std::size_t>(waiting) : 0;
}

void PtyPair::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

termios PtyPair::SlaveSettings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
}

std::uint32_t PtyPair::SlaveRate() const {
    return SlaveRates().output;
}

tPosixRates PtyPair::SlaveRates() const {
    return PosixRates(slave_);
}

}  // namespace wirelab
