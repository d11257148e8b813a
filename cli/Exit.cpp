#include "cli/Exit.h"

#include <cstdio>

namespace wirelab::cli {

int SignalExit(int signal) {
    return 128 + signal;
}

const char* const kExitCodesText =
    "Exit status:\n"
    "  0    success\n"
    "  1    a check failed (an expect of a script, messages lost or damaged in a link\n"
    "       test, an SMS the phone did not send)\n"
    "  2    bad command line, parameter string or script\n"
    "  3    a stack could not be brought up (device missing or held, connect error,\n"
    "       time-out) or broke down\n"
    "  130  ended by SIGINT (Ctrl-C), 143 by SIGTERM, 129 by SIGHUP (the terminal\n"
    "       closed); the stacks are closed first";

void Complain(const std::string& text) {
    std::fprintf(stderr, "wirelab-cli: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace wirelab::cli
