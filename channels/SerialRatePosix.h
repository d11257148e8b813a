#pragma once
// Rates without a termios constant. Kept in a file of their own: the kernel's
// termios2 cannot share a translation unit with <termios.h>.

#include <cstdint>

namespace wirelab {

// Sets both directions of fd to rate with BOTHER; actual is the rate the
// driver reports afterwards. Returns 0 or the errno of the failed call.
int SetPosixCustomRate(int fd, std::uint32_t rate, std::uint32_t& actual);

// The output rate the driver holds for fd, or 0 when it cannot be read.
std::uint32_t PosixRate(int fd);

}  // namespace wirelab
