#include "fuzz/FuzzSupport.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "channels/serial/SerialPort.h"
#include "channels/stack/ChnStartUp.h"

namespace wirelab::fuzz {

namespace {

using tClock = std::chrono::steady_clock;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(tClock::now().time_since_epoch())
        .count();
}

std::int64_t BoundMs() {
    const char* text = std::getenv("WIRELAB_FUZZ_WATCHDOG_MS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? value : 3000;
}

// One watcher thread for the process; the harnesses are single-threaded, so
// one call is watched at a time.
class tWatcher {
public:
    static tWatcher& Instance() {
        static tWatcher* watcher = new tWatcher();  // lives until exit, never joined
        return *watcher;
    }

    void Begin(const char* what) {
        owner_ = pthread_self();
        since_.store(Now());
        what_.store(what);
    }
    void End() { what_.store(nullptr); }

private:
    tWatcher() : bound_(BoundMs()) {
        std::thread([this] { Watch(); }).detach();
    }

    [[noreturn]] void Watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const char* what = what_.load();
            if (what != nullptr && Now() - since_.load() > bound_) {
                std::fprintf(stderr, "==watchdog== %s did not return within %lld ms\n", what,
                             static_cast<long long>(bound_));
                // Raised in the stuck thread, so the report shows where it spins.
                pthread_kill(owner_, SIGABRT);
                std::this_thread::sleep_for(std::chrono::seconds(5));
                std::abort();
            }
        }
    }

    const std::int64_t bound_;
    pthread_t owner_{};
    std::atomic<const char*> what_{nullptr};
    std::atomic<std::int64_t> since_{0};
};

}  // namespace

tWatch::tWatch(const char* what) {
    tWatcher::Instance().Begin(what);
}

tWatch::~tWatch() {
    tWatcher::Instance().End();
}

void RefuseRealDevices() {
    SetSerialPortOpener([](const std::string&, tPortStatus& status) {
        status = tPortStatus::NotFound;
        return std::unique_ptr<tSerialPort>();
    });
}

tRegistry::tRegistry() {
    ChnStartUp();
}

tRegistry::~tRegistry() {
    ChnShutDown();
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "==oracle== %s\n", what.c_str());
    std::abort();
}

}  // namespace wirelab::fuzz
