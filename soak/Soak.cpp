// The soak: framed packets both ways between node 1 and node 2, over the
// simulated line (PRT over MBOX) and over two pseudo-terminals (PRT over COM),
// for a given time, with random messages and one frame in every N given a
// single-bit error on the wire. It checks every delivery (see Link.h) and
// that memory stays flat, and prints its figures.
//
//     wirelab_soak SECONDS [N]      (N = 10; 0 for no bit errors)
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "channels/core/Timer.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/stack/ChnStartUp.h"
#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"
#include "soak/Link.h"
#include "soak/Wire.h"

namespace wirelab::soak {
namespace {

// Growth of the resident set after the warm-up that still counts as flat:
// allocator noise, not a leak, which would grow with every frame.
constexpr long kFlatKiB = 1024;
constexpr double kStallSeconds = 10;
constexpr double kSettleSeconds = 5;
constexpr double kSampleSeconds = 1;

using tStack = std::unique_ptr<tLayerStack>;
constexpr std::int64_t kConnectMs = 5000;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

tStack Stack(const std::string& params) {
    tBuildError error;
    tStack stack = tLayerStack::Build(params, error);
    tWallClock clock;
    if (!stack || stack->Up(clock, kConnectMs) != tWaitEnd::Reached) {
        std::fprintf(stderr, "soak FAILED: stack did not connect: %s: %s\n", params.c_str(),
                     stack ? stack->Failure().c_str() : error.message.c_str());
        std::exit(1);
    }
    return stack;
}

std::string Framing(int own, int dest) {
    return "NAM=PRT NOD=" + std::to_string(own) + " DNO=" + std::to_string(dest) + " LSB=2100 | ";
}

std::string Mailboxes(const tMailBox& receive, const tMailBox& send) {
    return MailboxParams(receive, send) + " LRB=100";
}

std::string Port(const PtyCore& pty) {
    if (!pty.Made()) {
        std::fprintf(stderr, "soak FAILED: %s\n", pty.Error().c_str());
        std::exit(1);
    }
    return "NAM=COM " + pty.DevKey() + " BD=115200 LRB=1000";
}

void Print(const std::vector<std::unique_ptr<tDirection>>& directions, double seconds) {
    std::printf("%-12s %9s %9s %12s %9s %9s %9s %9s %9s %9s\n", "direction", "sent", "delivered",
                "bytes", "bit-errs", "lost+code", "lost-gap", "lost-end", "frames/s", "KiB/s");
    for (const auto& d : directions) {
        const tFigures& f = d->Figures();
        std::printf(
            "%-12s %9llu %9llu %12llu %9llu %9llu %9llu %9llu %9.0f %9.1f\n", d->Name().c_str(),
            static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.delivered),
            static_cast<unsigned long long>(f.bytes), static_cast<unsigned long long>(f.corrupted),
            static_cast<unsigned long long>(f.lostWithCode),
            static_cast<unsigned long long>(f.lostSilently),
            static_cast<unsigned long long>(f.lostAtEnd),
            static_cast<double>(f.delivered) / seconds,
            static_cast<double>(f.bytes) / 1024 / seconds);
    }
    for (const auto& d : directions) {
        std::printf("receive codes %s:", d->Name().c_str());
        for (const auto& [text, count] : d->Figures().codes) {
            std::printf(" %s %llu;", text.c_str(), static_cast<unsigned long long>(count));
        }
        std::printf("\n");
    }
}

int Run(double seconds, std::uint32_t corruptEvery) {
    ChnStartUp();
    tMailBox aIn(4000), aOut(4000), bIn(4000), bOut(4000);
    PtyCore ptyA, ptyB;
    tStack mboxA = Stack(Framing(1, 2) + Mailboxes(aIn, aOut));
    tStack mboxB = Stack(Framing(2, 1) + Mailboxes(bIn, bOut));
    tStack comA = Stack(Framing(1, 2) + Port(ptyA));
    tStack comB = Stack(Framing(2, 1) + Port(ptyB));
    tMailboxEnd aSent(aOut), bSent(bOut), aReceived(aIn), bReceived(bIn);
    tWire mboxAB(aSent, bReceived);
    tWire mboxBA(bSent, aReceived);
    tWire ptyAB(ptyA, ptyB);
    tWire ptyBA(ptyB, ptyA);
    std::vector<std::unique_ptr<tDirection>> directions;
    directions.push_back(std::make_unique<tDirection>("mbox 1->2", mboxA->Top(), mboxB->Top(),
                                                      mboxAB, 1, 2, corruptEvery, 1));
    directions.push_back(std::make_unique<tDirection>("mbox 2->1", mboxB->Top(), mboxA->Top(),
                                                      mboxBA, 2, 1, corruptEvery, 2));
    directions.push_back(std::make_unique<tDirection>("pty 1->2", comA->Top(), comB->Top(), ptyAB,
                                                      1, 2, corruptEvery, 3));
    directions.push_back(std::make_unique<tDirection>("pty 2->1", comB->Top(), comA->Top(), ptyBA,
                                                      2, 1, corruptEvery, 4));

    const long rssStart = ResidentKiB();
    const double warmUp = std::min(10.0, seconds / 10);
    long rssWarm = -1;
    long rssMax = rssStart;
    double nextTick = Now() + tTimer::kStep / 1000.0;
    double nextSample = Now() + kSampleSeconds;
    // The layers count time in timer events; the soak's length is wall-clock.
    auto round = [&](bool sending) {
        for (auto& d : directions) d->Poll(sending);
        if (Now() >= nextTick) {
            tTimer::TickAll();
            nextTick += tTimer::kStep / 1000.0;
        }
        sched_yield();
    };
    while (Now() < seconds) {
        round(true);
        if (Now() < nextSample) continue;
        nextSample += kSampleSeconds;
        const long rss = ResidentKiB();
        rssMax = std::max(rssMax, rss);
        if (rssWarm < 0 && Now() >= warmUp) rssWarm = rss;
        for (auto& d : directions) {
            if (d->Stalled(kStallSeconds)) {
                std::fprintf(stderr, "soak FAILED (%s): no frame delivered for %.0f s\n",
                             d->Name().c_str(), kStallSeconds);
                return 1;
            }
        }
    }
    const double end = Now() + kSettleSeconds;
    auto settled = [&] {
        for (auto& d : directions) {
            if (!d->Settled()) return false;
        }
        return true;
    };
    while (!settled() && Now() < end) round(false);
    for (auto& d : directions) d->Finish();
    const long rssEnd = ResidentKiB();
    rssMax = std::max(rssMax, rssEnd);
    if (rssWarm < 0) rssWarm = rssEnd;

    std::printf("soak %.0f s, a single-bit error in one frame of every %u\n", seconds,
                corruptEvery);
    Print(directions, seconds);
    std::printf("RSS KiB: start %ld, after %.0f s warm-up %ld, end %ld, max %ld\n", rssStart,
                warmUp, rssWarm, rssEnd, rssMax);
    if (rssEnd - rssWarm > kFlatKiB) {
        std::fprintf(stderr, "soak FAILED: memory grew by %ld KiB after the warm-up\n",
                     rssEnd - rssWarm);
        return 1;
    }
    std::printf("soak OK\n");
    directions.clear();
    mboxA.reset();
    mboxB.reset();
    comA.reset();
    comB.reset();
    ChnShutDown();
    return 0;
}

}  // namespace
}  // namespace wirelab::soak

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 60;
    const long every = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10;
    if (seconds <= 0 || every < 0) {
        std::fprintf(
            stderr,
            "usage: wirelab_soak SECONDS [N]  (a bit error in one frame of every N; 0: none)\n");
        return 2;
    }
    return wirelab::soak::Run(seconds, static_cast<std::uint32_t>(every));
}
