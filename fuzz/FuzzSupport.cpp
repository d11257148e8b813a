#include "fuzz/FuzzSupport.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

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

// What a layer gets for a host no harness serves: the answer of a resolver
// that knows no such name, given at once.
class tUnknownHost final : public tNetLink {
public:
    tUnknownHost(const std::string& host, std::uint16_t port)
        : peer_(host + ":" + std::to_string(port)) {}
    tNetStatus PollConnect() override { return tNetStatus::NotFound; }
    tNetStatus Read(std::uint8_t*, std::size_t, std::size_t& got) override {
        got = 0;
        return tNetStatus::Failed;
    }
    tNetStatus Write(const std::uint8_t*, std::size_t, std::size_t& written) override {
        written = 0;
        return tNetStatus::Failed;
    }
    std::string Peer() const override { return peer_; }
    std::string Reason() const override { return "no such host in a fuzz run"; }

private:
    std::string peer_;
};

tNetLinkOpener& Served() {
    static tNetLinkOpener serve;
    return serve;
}

}  // namespace

tWatch::tWatch(const char* what) {
    tWatcher::Instance().Begin(what);
}

tWatch::~tWatch() {
    tWatcher::Instance().End();
}

void RefuseRealLinks() {
    SetSerialPortOpener([](const std::string&, tPortStatus& status) {
        status = tPortStatus::NotFound;
        return std::unique_ptr<tSerialPort>();
    });
    SetNetLinkOpener([](const std::string& host, std::uint16_t port) {
        std::unique_ptr<tNetLink> link;
        if (const tNetLinkOpener& serve = Served()) link = serve(host, port);
        if (!link) link = std::make_unique<tUnknownHost>(host, port);
        return link;
    });
}

void ServeHosts(tNetLinkOpener serve) {
    Served() = std::move(serve);
}

tRegistry::tRegistry() {
    // Once, before any fake port of an input chains its opener to this one.
    static const bool refused = (RefuseRealLinks(), true);
    (void)refused;
    ChnStartUp();
}

tRegistry::~tRegistry() {
    ChnShutDown();
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "==oracle== %s\n", what.c_str());
    std::abort();
}

std::unique_ptr<tLayerStack> ConnectedStack(const std::string& text) {
    // Over the simulated line a stack connects within a few polls.
    constexpr std::int64_t kConnectMs = 1000;
    tBuildError error;
    std::unique_ptr<tLayerStack> stack = tLayerStack::Build(text, error);
    if (!stack) Fail("stack refused: " + error.message);
    tStepClock clock;
    if (stack->Up(clock, kConnectMs) != tWaitEnd::Reached) Fail("stack did not connect: " + text);
    return stack;
}

}  // namespace wirelab::fuzz
