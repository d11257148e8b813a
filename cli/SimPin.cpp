#include "cli/SimPin.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/Exit.h"

namespace wirelab::cli {

namespace {

constexpr double kAnswerSeconds = 5;

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of "+CPIN: value" among the lines, once the final OK or ERROR came.
std::optional<std::string> PinAnswer(const std::string& lines, bool& done) {
    std::optional<std::string> state;
    std::size_t start = 0;
    for (std::size_t end = lines.find_first_of("\r\n"); end != std::string::npos;
         start = end + 1, end = lines.find_first_of("\r\n", start)) {
        const std::string line = Trimmed(lines.substr(start, end - start));
        if (line.starts_with("+CPIN:")) state = Trimmed(line.substr(6));
        if (line == "OK" || line == "ERROR" || line.starts_with("+CME ERROR")) done = true;
    }
    return state;
}

// The terminal of the process, with echo off while it is open.
class tSilentTerminal {
public:
    tSilentTerminal() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0 || tcgetattr(fd_, &saved_) != 0) return;
        termios silent = saved_;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        restore_ = tcsetattr(fd_, TCSANOW, &silent) == 0;
    }
    ~tSilentTerminal() {
        if (restore_) tcsetattr(fd_, TCSANOW, &saved_);
        if (fd_ >= 0) close(fd_);
    }
    tSilentTerminal(const tSilentTerminal&) = delete;
    tSilentTerminal& operator=(const tSilentTerminal&) = delete;

    bool Usable() const { return restore_; }

    // One line typed, read between steps of the loop; nothing after a stop signal.
    std::optional<std::string> Line(tLoop& loop, const std::string& prompt) {
        if (write(fd_, prompt.data(), prompt.size()) < 0) return std::nullopt;
        std::string line;
        while (StopSignal() == 0) {
            pollfd in{fd_, POLLIN, 0};
            if (loop.Wait({&in, 1}) == 0) continue;
            char c = 0;
            if (read(fd_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

private:
    int fd_;
    termios saved_{};
    bool restore_ = false;
};

// A secret from the environment, else typed at the terminal; digits only, as
// the layer takes them (anything else could end the AT command it goes into).
int Secret(const char* variable, const std::string& what, tLoop& loop, std::string& secret) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        secret = value;
    } else {
        tSilentTerminal terminal;
        if (!terminal.Usable()) {
            Complain("the SIM asks for its " + what + ": set " + variable +
                     " (it is never taken from the command line)");
            return kExitStack;
        }
        const std::optional<std::string> typed = terminal.Line(loop, "SIM " + what + ": ");
        if (!typed) return StopSignal() != 0 ? StopExit() : kExitStack;
        secret = *typed;
    }
    if (secret.empty() || secret.find_first_not_of("0123456789") != std::string::npos) {
        Complain("the " + what + " must be digits");
        return kExitUsage;
    }
    return kExitOk;
}

}  // namespace

int AskPinState(const std::string& serialParams, tLoop& loop, const tTimeouts& timeouts,
                std::string& state) {
    tBuildError error;
    const std::unique_ptr<tStack> serial = tStack::Build(serialParams, nullptr, 'A', error);
    if (!serial) {
        Complain(error.message);
        return kExitUsage;
    }
    std::string lines;
    serial->onData = [&lines](std::span<const std::uint8_t> data) {
        lines.append(reinterpret_cast<const char*>(data.data()), data.size());
    };
    tStack* stacks[] = {serial.get()};
    if (const int code = BringUp(loop, stacks, timeouts); code != kExitOk) return code;
    const std::string query = "AT+CPIN?\r";
    serial->Send({query.begin(), query.end()});
    bool done = false;
    std::optional<std::string> answer;
    const tWaitEnd end = StepUntil(loop, stacks, After(kAnswerSeconds), [&] {
        answer = PinAnswer(lines, done);
        return done;
    });
    ShutDown(loop, stacks, timeouts);
    if (end == tWaitEnd::Stopped) return StopExit();
    if (!answer) {
        Complain("the phone gave no PIN state (AT+CPIN?) within " +
                 std::to_string(static_cast<int>(kAnswerSeconds)) + " s");
        return kExitStack;
    }
    state = *answer;
    return kExitOk;
}

int SecretKeys(const std::string& state, tLoop& loop, std::string& keys) {
    keys.clear();
    if (state == "READY") return kExitOk;
    std::string pin;
    if (state == "SIM PIN") {
        const int code = Secret(kPinVariable, "PIN", loop, pin);
        if (code == kExitOk) keys = " PIN='" + pin + "'";
        return code;
    }
    if (state == "SIM PUK") {
        std::string puk;
        int code = Secret(kPukVariable, "PUK", loop, puk);
        if (code == kExitOk) code = Secret(kPinVariable, "new PIN", loop, pin);
        if (code == kExitOk) keys = " PUK='" + puk + "' PIN='" + pin + "'";
        return code;
    }
    Complain("the phone waits for '" + state + "', which wirelab-cli does not enter");
    return kExitStack;
}

}  // namespace wirelab::cli
