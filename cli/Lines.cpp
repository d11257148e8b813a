#include "cli/Lines.h"

#include <CLI/CLI.hpp>

namespace wirelab::cli {

void AddLineOptions(CLI::App& command, tLineOptions& options) {
    command
        .add_option("--dtr", options.dtr,
                    "Sets DTR on or off once the stack is connected (default: as the serial "
                    "layer's DTR key sets it)")
        ->check(CLI::IsMember({"on", "off"}))
        ->type_name("LEVEL");
    command
        .add_option("--rts", options.rts,
                    "Sets RTS on or off once the stack is connected (default: as the serial "
                    "layer's RTS key sets it)")
        ->check(CLI::IsMember({"on", "off"}))
        ->type_name("LEVEL");
    command.add_flag("--lines", options.show,
                     "Shows the modem lines CTS, DSR, RI and DCD on standard error when the "
                     "stack connects and at every change (\"Modem lines: DCD off\")");
}

std::string ApplyLines(tStack& stack, const tLineOptions& options) {
    for (const auto& [line, level] :
         {std::pair{tControlLine::Dtr, &options.dtr}, std::pair{tControlLine::Rts, &options.rts}}) {
        if (level->empty()) continue;
        if (std::string refused = stack.Watch().SetLine(*stack.Top(), line, *level == "on");
            !refused.empty())
            return refused;
    }
    return {};
}

}  // namespace wirelab::cli
