// A watchdog for calls that could spin for ever: the work runs on a helper
// thread, and when it has not returned within the limit the test program is
// aborted with a message, so a tick that never returns fails its test instead
// of hanging the run. The thread that waits does nothing meanwhile, so the
// layers are still used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace wirelab {

inline void WithinWatchdog(const char* what, const std::function<void()>& work,
                           std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "\nWATCHDOG: %s did not return within %lld s; aborting\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // The runner cannot be stopped or joined; nothing else may run.
        std::abort();
    }
    runner.join();
    done.get();
}

}  // namespace wirelab
