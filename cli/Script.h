#pragma once
// The script format of 'wirelab-cli run': one command per line, read whole
// and checked before anything runs (docs/cli-scripts.md describes it).

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pattern/BytePattern.h"

namespace wirelab::cli {

enum class tScriptOp : std::uint8_t {
    Open,    // open and connect one stack, or all defined ones together
    Close,   // send what waits, then disconnect and close
    Send,    // hand bytes to a stack and wait until it has sent them
    Expect,  // wait for bytes or a regular expression in what arrived
    Wait,    // let time pass, the stacks running
    Set,     // apply a parameter string to a live stack
    Repeat,  // run the body count times
};

inline constexpr int kAllStacks = -1;

struct tScriptStep {
    tScriptOp op = tScriptOp::Wait;
    int line = 0;       // 1-based, for messages
    int stack = 0;      // 0 = A, 1 = B, kAllStacks for open/close without a name
    std::string bytes;  // send, expect: the bytes; set: the parameter string
    std::shared_ptr<const tBytePattern> regex;  // expect regex
    std::chrono::milliseconds time{0};          // send, expect: time-out; wait: duration
    int count = 0;                              // repeat
    std::vector<tScriptStep> body;              // repeat
};

struct tScript {
    std::array<std::optional<std::string>, 2> stacks;  // parameter strings of A and B
    std::vector<tScriptStep> steps;
};

// A script error: the line and why.
struct tScriptError {
    int line;
    std::string reason;
};

// Reads a script. given: stacks named on the command line, which take the place
// of the script's own stack lines. Checks that every stack used is defined,
// opened before use and that repeat bodies leave stacks open or closed as they
// found them.
std::optional<tScriptError> ParseScript(const std::string& text,
                                        const std::optional<std::string> given[2], tScript& script);

// The name of stack n: "A" or "B".
const char* StackName(int stack);

}  // namespace wirelab::cli
