#pragma once
// Exit codes of wirelab-cli and its messages on standard error.

#include <string>

namespace wirelab::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a check failed: an expect, a link test, an SMS send
inline constexpr int kExitUsage = 2;   // bad command line, parameter string or script
inline constexpr int kExitStack = 3;   // a stack could not be brought up or broke down
// After SIGINT, SIGTERM or SIGHUP: 128 + the signal number (130, 143, 129).
int SignalExit(int signal);

// The text of the exit codes, for --help and the manual page.
extern const char* const kExitCodesText;

// "wirelab-cli: " and the text on standard error.
void Complain(const std::string& text);

// A time in seconds as a person writes it in the messages: "0.7", "60".
std::string SecondsText(double seconds);

}  // namespace wirelab::cli
