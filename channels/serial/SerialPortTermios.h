#pragma once
// The termios settings the POSIX port asks of a tty, in a function of their own:
// pseudo-terminals hold neither parity nor line errors, so only here can a test see
// what a UART is asked to do with them.

#include <termios.h>

#include "channels/serial/SerialPort.h"

namespace wirelab {

// Raw 8-bit-clean line with the framing and the flow control of line (CS8 without
// parity for a pseudo-terminal, which holds nothing else). A byte with a parity or
// framing error reaches the reader as received: neither replaced by NUL, nor
// dropped, nor marked; the driver still counts the error for the status query.
// The rates are left as they are.
void MakeRawLine(termios& tty, const tLineSettings& line, bool pseudoTerminal);

}  // namespace wirelab
