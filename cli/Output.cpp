#include "cli/Output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/Loop.h"

namespace wirelab::cli {

bool WriteOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR && StopSignal() == 0) continue;
        if (count < 0 && errno == EAGAIN) {
            // An output left non-blocking by whoever shares it: wait until it takes more.
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, static_cast<int>(kPollInterval.count()));
            if (StopSignal() == 0) continue;
        }
        return false;
    }
    return true;
}

std::string JsonText(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace wirelab::cli
