#pragma once
// wirelab-cli run as a child process: its standard input is a pipe the test
// writes, its output and errors are collected, and every wait has a bound, so
// a program that hangs fails the test instead of holding it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wirelab::test {

using namespace std::chrono_literals;

// Bound of one wait for the child (generous: the sanitizer build is slow).
inline constexpr std::chrono::milliseconds kChildBound = 30s;

// Where the child's standard output goes: a pipe, or a terminal (a
// pseudo-terminal in raw mode, so its bytes arrive unchanged) as when a person
// watches it.
enum class tChildOutput : std::uint8_t { Pipe, Terminal };

class CliProcess {
public:
    // Starts wirelab-cli with the arguments; env: extra "NAME=value" entries.
    explicit CliProcess(std::vector<std::string> args, std::vector<std::string> env = {},
                        tChildOutput output = tChildOutput::Pipe);
    // Kills a child still running.
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Write(std::string_view bytes);
    // Writes as Write does, but a child that has ended (and so reads no more)
    // is no failure: input that keeps coming while the child may end.
    void Offer(std::string_view bytes);
    void CloseInput();
    void Signal(int signal);

    // Collects output until done() holds or the child ends; each() runs between
    // polls (a test plays the far end there). False when the bound passed first.
    bool Until(const std::function<bool()>& done, const std::function<void()>& each = {},
               std::chrono::milliseconds bound = kChildBound);
    // Waits for the end; the exit status (128 + n after signal n), -1 when the
    // bound passed (the child is then killed).
    int Exit(const std::function<void()>& each = {}, std::chrono::milliseconds bound = kChildBound);

    bool Running() const { return pid_ > 0; }
    // The child was ended by a signal it did not handle (its status is then
    // 128 + n as well, but it closed nothing on its way out).
    bool Killed() const { return killed_; }
    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    void Collect(int timeoutMs);
    void Reap(bool wait);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int terminal_ = -1;  // the child's output terminal, held so its last bytes stay readable
    int status_ = -1;
    bool killed_ = false;
    std::string out_;
    std::string err_;
};

// Runs wirelab-cli to its end with the input given; {exit status, out, err}.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};
CliResult RunCli(std::vector<std::string> args, const std::string& input = {},
                 std::vector<std::string> env = {});

// The repository's examples/ folder.
std::string ExamplesDir();

}  // namespace wirelab::test
