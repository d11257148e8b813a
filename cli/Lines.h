#pragma once
// The modem lines asked for on the command line of term and run: DTR and RTS
// set on every connect, the changes of CTS, DSR, RI and DCD told.

#include <string>

#include "cli/Stack.h"

namespace CLI {
class App;
}

namespace wirelab::cli {

struct tLineOptions {
    std::string dtr;  // "on", "off", or "" to leave the line as the layer sets it
    std::string rts;
    bool show = false;  // --lines
};

// --dtr, --rts and --lines.
void AddLineOptions(CLI::App& command, tLineOptions& options);

// Sets DTR and RTS as asked on a stack that has just connected; "" when done
// (or nothing was asked), otherwise why not.
std::string ApplyLines(tStack& stack, const tLineOptions& options);

}  // namespace wirelab::cli
