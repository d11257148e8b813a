#pragma once
// The flow-control keys and what a tty holds for each, for the tests that
// read the settings of a pseudo-terminal back: the serial port's own and the
// one ser2net opened.

#include <termios.h>

#include <ostream>

namespace wirelab {

struct tFlowCase {
    const char* keys;
    bool rtsCts;
    bool xonXoff;
};

inline std::ostream& operator<<(std::ostream& out, const tFlowCase& c) {
    return out << c.keys;
}

// Whether the tty holds the flow control of the case, and no other.
inline bool HoldsFlow(const termios& settings, const tFlowCase& c) {
    return ((settings.c_cflag & CRTSCTS) != 0) == c.rtsCts &&
           ((settings.c_iflag & IXON) != 0) == c.xonXoff &&
           ((settings.c_iflag & IXOFF) != 0) == c.xonXoff && (settings.c_iflag & IXANY) == 0;
}

inline constexpr tFlowCase kFlowCases[] = {
    {"BD=9600", false, false},
    {"FLO=OFF", false, false},
    {"FLO=RTSCTS", true, false},
    {"FLO=XONXOFF", false, true},
};

}  // namespace wirelab
