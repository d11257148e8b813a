#include "soak/Wire.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace wirelab::soak {

std::size_t tMailboxEnds::Take(std::uint8_t* data, std::size_t capacity) {
    std::size_t count = 0;
    while (count < capacity && from_.DataCount() > 0) data[count++] = from_.Get();
    return count;
}

std::size_t tMailboxEnds::Give(const std::uint8_t* data, std::size_t length) {
    const std::size_t count = std::min<std::size_t>(length, to_.FreeCount());
    for (std::size_t i = 0; i < count; ++i) to_.Put(data[i]);
    return count;
}

tPty::tPty() {
    std::array<char, 128> name{};
    if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slaveName_ = name.data();
}

tPty::~tPty() {
    close(master_);
    close(slave_);
}

std::size_t tPtyEnds::Take(std::uint8_t* data, std::size_t capacity) {
    const ssize_t count = read(from_.Master(), data, capacity);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::size_t tPtyEnds::Give(const std::uint8_t* data, std::size_t length) {
    const ssize_t count = write(to_.Master(), data, length);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void tWire::Move() {
    std::array<std::uint8_t, 4096> chunk;
    const std::size_t got = ends_->Take(chunk.data(), chunk.size());
    for (std::size_t i = 0; i < got; ++i, ++taken_) {
        std::uint8_t byte = chunk[i];
        if (const auto flip = flips_.find(taken_); flip != flips_.end()) {
            byte ^= flip->second;
            flips_.erase(flip);
        }
        backlog_.push_back(byte);
    }
    if (backlog_.empty()) return;
    const std::vector<std::uint8_t> pending(backlog_.begin(), backlog_.end());
    const std::size_t given = ends_->Give(pending.data(), pending.size());
    backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(given));
}

}  // namespace wirelab::soak
