#pragma once
// Bringing stacks up and down together under bounded waits. Two stacks are
// always stepped together: a slave modem must answer while the master dials.

#include <chrono>
#include <functional>
#include <span>

#include "cli/Loop.h"
#include "cli/Stack.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace wirelab::cli {

struct tTimeouts {
    double connect = 60;  // seconds for open and connect
    double close = 10;    // seconds for disconnect and close
};
// A number of seconds above 0, at most kLongestSeconds, for an option; a
// refusal names the value and the range.
inline constexpr double kLongestSeconds = 1e8;
CLI::Validator Seconds();

// --connect-timeout and --close-timeout.
void AddTimeoutOptions(CLI::App& command, tTimeouts& timeouts);

tTime After(double seconds);

enum class tWaitEnd : std::uint8_t {
    Done,
    Stopped,
    TimedOut,
    HardwareLost,  // the hardware of a connected stack went away (tStack::Lost)
};

// Steps the stacks (and waits between steps, not at all while data moves)
// until done() holds, a stop signal comes, the hardware of one goes away or
// the deadline passes.
tWaitEnd StepUntil(tLoop& loop, std::span<tStack* const> stacks, tTime deadline,
                   const std::function<bool()>& done);

// Brings the stacks up and shows their line settings. kExitOk, or the exit code after the message
// is shown (a failure, a time-out, a stop signal); the stacks are then closed again.
int BringUp(tLoop& loop, std::span<tStack* const> stacks, const tTimeouts& timeouts);

// The line settings of the stack's ports on standard error, one line each,
// so that a parity nobody asked for shows at once.
void ShowLineSettings(const tStack& stack);

// Takes the stacks down within the close time-out (a second stop signal cuts
// it short); a stack not closed by then is closed at once.
void ShutDown(tLoop& loop, std::span<tStack* const> stacks, const tTimeouts& timeouts);

// The exit code for a stop signal, or kExitOk when none came.
int StopExit();

// The first stack whose hardware went away; nullptr when none.
const tStack* LostStack(std::span<tStack* const> stacks);

}  // namespace wirelab::cli
