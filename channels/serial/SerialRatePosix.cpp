#include "channels/serial/SerialRatePosix.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace wirelab {

int SetPosixCustomRate(int fd, std::uint32_t rate, tPosixRates& actual) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &settings) != 0) return errno;
    actual = PosixRates(fd);
    return 0;
}

tPosixRates PosixRates(int fd) {
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0) return {};
    return {settings.c_ispeed, settings.c_ospeed};
}

}  // namespace wirelab
