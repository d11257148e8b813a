#pragma once
// Rates without a termios constant. Kept in a file of their own: the kernel's
// termios2 cannot share a translation unit with <termios.h>.

#include <cstdint>

namespace wirelab {

// The rates a tty runs at; 0 for one that cannot be read.
struct tPosixRates {
    std::uint32_t input = 0;
    std::uint32_t output = 0;
};

// Sets both directions of fd to rate with BOTHER; actual is what the driver
// reports afterwards. Returns 0 or the errno of the failed call.
int SetPosixCustomRate(int fd, std::uint32_t rate, tPosixRates& actual);

// Both rates the driver holds for fd.
tPosixRates PosixRates(int fd);

}  // namespace wirelab
