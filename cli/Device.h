#pragma once
// Why a serial device cannot be used, in the system's words. The serial layer
// reports only "Connect Error"; after a failed connect the program looks at
// the device itself to tell the user what is wrong with it.

#include <optional>
#include <string>
#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab::cli {

// The line each serial or network port of a stack is set to, top first:
// "/dev/ttyUSB0 115200 8O1", "lab-pc:2217 9600 8N1" (raw network ports,
// whose line the server sets, are left out).
std::vector<std::string> LineSettings(TChnVirt* top);

// "cannot open /dev/ttyUSB0: No such file or directory", "... is held by
// another program", "... is not a terminal device", as the serial layer's
// opener finds it; nothing when the device opens and locks (the failure lies
// elsewhere, a rate the driver refuses say).
std::optional<std::string> DeviceProblem(const std::string& path);

}  // namespace wirelab::cli
