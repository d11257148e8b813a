#include "channels/serial/SerialPortTermios.h"

namespace wirelab {

namespace {

tcflag_t SizeFlag(std::uint8_t dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t FramingFlags(const tLineSettings& settings, bool pseudoTerminal) {
    tcflag_t flags = settings.stopBits == 2 ? CSTOPB : 0;
    // Pseudo-terminals have no wire: they hold CS8 without parity whatever is
    // asked, and some kernels refuse the request with EINVAL.
    if (pseudoTerminal) return flags | CS8;
    flags |= SizeFlag(settings.dataBits);
    if (settings.parity != tParity::None) flags |= PARENB;
    if (settings.parity == tParity::Odd) flags |= PARODD;
    return flags;
}

// IXON stops our output at the far end's XOFF, IXOFF sends XOFF when our input
// queue fills; both hold the sender back, so they go together.
void SetFlowControl(termios& tty, tFlowControl flow) {
    switch (flow) {
        case tFlowControl::RtsCts:
            tty.c_cflag |= CRTSCTS;
            break;
        case tFlowControl::XonXoff:
            tty.c_iflag |= IXON | IXOFF;
            break;
        case tFlowControl::None:
            break;
    }
}

}  // namespace

void MakeRawLine(termios& tty, const tLineSettings& line, bool pseudoTerminal) {
    cfmakeraw(&tty);
    // INPCK would have the line discipline put NUL in place of a byte with a parity
    // or framing error, IGNPAR would drop it, PARMRK would mark it with 0xFF 0x00 and
    // double every 0xFF. Without them the byte arrives as received; the driver's
    // error counts (TIOCGICOUNT) move all the same.
    tty.c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY | IGNBRK | BRKINT);
    tty.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tty.c_cflag |= FramingFlags(line, pseudoTerminal) | CLOCAL | CREAD;
    SetFlowControl(tty, line.flow);
    // With O_NONBLOCK an empty queue reads as EAGAIN, so end of file means a
    // hang-up; VMIN 0 would read as end of file as well.
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 0;
}

}  // namespace wirelab
