// A channel over a real tty: a pseudo-terminal whose master plays the far end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "channels/serial/ChnCom.h"
#include "tests/bench/core/BenchFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"

namespace wirelab::test {
namespace {

struct ComFixture : BenchFixture {
    void SetUp() override {
        BenchFixture::SetUp();
        Create(0x00);
        va.hw.text = "NAM=COM " + pty.DevKey() + " BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
    }

    // Ticks until done() holds; the kernel passes bytes on a little later.
    template <class Done>
    bool TickWhilePolling(Done done) {
        return PollUntil(
            [&] {
                Tick();
                return done();
            },
            kKernelWait);
    }

    std::string LinesOfA() const {
        std::string joined;
        for (const std::string& line : va.list.lines) joined += line;
        return joined;
    }

    PtyPair pty;
};

TEST_F(ComFixture, BytesTravelBothWaysOverThePort) {
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    pty.WriteMaster("123");
    EXPECT_TRUE(TickWhilePolling([this] { return LinesOfA().size() >= 12; }));
    EXPECT_EQ(LinesOfA(), " $31 $32 $33");
    va.entry.raw = "abc";
    a->SendChn();
    EXPECT_EQ(pty.ReadMaster(3), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST_F(ComFixture, DestroyInCsConnectedReleasesThePort) {
    a->InitChn();
    ASSERT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
    a.reset();
    std::unique_ptr<tChnCom, ChnDeleter> next(new tChnCom());
    next->ChSetParam(pty.DevKey());
    next->ChOpen();
    next->ChConnect();
    EXPECT_EQ(next->ChResult(), 0);
    EXPECT_EQ(next->ChState(), kStateConnected);
}

}  // namespace
}  // namespace wirelab::test
