// A pseudo-terminal for the benchmarks: the layers open the slave by name, the
// benchmark plays the far end on the master, which never blocks.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <string>

namespace wirelab::bench {

struct tPty {
    tPty() {
        std::array<char, 128> path{};
        if (openpty(&master, &slave, path.data(), nullptr, nullptr) != 0) return;
        name = path.data();
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~tPty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    tPty(const tPty&) = delete;
    tPty& operator=(const tPty&) = delete;

    bool Made() const { return !name.empty(); }

    int master = -1;
    int slave = -1;
    std::string name;
};

}  // namespace wirelab::bench
