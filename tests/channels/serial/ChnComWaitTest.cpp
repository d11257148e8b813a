// What a stack over the serial port waits on between ticks: the device's
// descriptor, through every layer above it, only while the port is open; a
// poll() on it ends as soon as the far end writes, so that the next tick
// reads without waiting for the timer.

#include <gtest/gtest.h>

#include <poll.h>

#include <ostream>
#include <string>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/prt/ChnPrt.h"
#include "channels/serial/ChnCom.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StackFixture.h"
#include "tests/support/Wake.h"

namespace wirelab {
namespace {

using test::kWakeBound;
using test::WaitFdsOf;
using test::Wake;

struct tAbove {
    const char* name;
    const char* layers;  // the parameter text of the layers above COM, "" for none
};

std::ostream& operator<<(std::ostream& out, const tAbove& above) {
    return out << above.name;
}

const tAbove kAbove[] = {
    {"Com", ""},
    {"Prt", "NAM=PRT LSB=1000 | "},
    {"ChnPrt", "NAM=CHN | NAM=PRT LSB=1000 | "},
    {"Lecom", "NAM=LECOM LSB=1000 | "},
    {"Mod2", "NAM=MOD2 MAS=MASTER | "},
    {"Sms", "NAM=SMS | "},
};

class ComWait : public RegistryFixture, public ::testing::WithParamInterface<tAbove> {
protected:
    ChnPtr Stack() {
        ChnPtr top(ChnCollection->CreateByName(
            std::string(GetParam().layers).empty() ? "COM" : TopName(GetParam().layers)));
        top->ChSetParam(std::string(GetParam().layers) + "NAM=COM " + pty.DevKey());
        EXPECT_EQ(top->ChResult(), 0);
        return top;
    }
    // The type named by the first NAM= of a parameter text.
    static std::string TopName(const std::string& layers) {
        const std::size_t start = layers.find("NAM=") + 4;
        return layers.substr(start, layers.find_first_of(" |", start) - start);
    }
    PtyPair pty;
};

TEST_P(ComWait, TheStackWaitsOnThePortOnlyWhileItIsOpen) {
    ChnPtr top = Stack();
    TChnVirt& com = *top->ChGetLastChn();
    EXPECT_TRUE(WaitFdsOf(*top).empty());
    top->ChOpen();
    top->ChConnect();
    // A modem or a phone layer opens the port on its way to connected.
    ASSERT_TRUE(PollUntil([&] { return com.StateWord() == kStateConnected; },
                          [&] {
                              top->ChState();
                              tTimer::TickAll();
                          },
                          tBound::Stopwatch(10'000)));
    const std::vector<tWaitFd> fds = WaitFdsOf(*top);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_GE(fds[0].fd, 0);
    EXPECT_NE(fds[0].events & POLLIN, 0);
    EXPECT_EQ(fds, WaitFdsOf(com));
    top->ChClose();
    EXPECT_TRUE(PollUntil([&] { return top->ChState() == kStateClosed; }, tBound::Steps(100)));
    EXPECT_TRUE(WaitFdsOf(*top).empty());
}

INSTANTIATE_TEST_SUITE_P(Layers, ComWait, ::testing::ValuesIn(kAbove),
                         [](const auto& info) { return std::string(info.param.name); });

struct PrtOverComWait : RegistryFixture {
    void SetUp() override {
        RegistryFixture::SetUp();
        prt->ChSetParam("NAM=PRT NOD=2 DNO=1 LSB=1000 | NAM=COM BD=115200 " + pty.DevKey());
        prt->ChReceiveBuffer(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
        prt->ChOpen();
        prt->ChConnect();
        ASSERT_EQ(prt->ChResult(), 0);
        ASSERT_EQ(prt->ChState(), kStateConnected);
    }
    PtyPair pty;
    std::unique_ptr<tChnPrt, ChnDeleter> prt = MakeLayer<tChnPrt>();
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64);
};

// No timer step moves between the frame's arrival and its receipt: each tick
// follows a wake by the descriptor.
TEST_F(PrtOverComWait, AFrameThatArrivesBetweenTicksIsReadOnTheWake) {
    EXPECT_EQ(Wake(*prt, 0), 0);
    // The golden frame of the one byte 0x41 from node 1 to node 2.
    pty.WriteMaster(std::vector<std::uint8_t>{0x10, 0x01, 0x02, 0x01, 0x01, 0x00, 0x41, 0xE8, 0x1D,
                                              0x10, 0x03});
    int wakes = 0;
    while (prt->ChReceiveReady() != 0 && wakes < 11) {
        ASSERT_NE(Wake(*prt, kWakeBound) & POLLIN, 0) << "after " << wakes << " wakes";
        ++wakes;
    }
    std::uint16_t length = 0;
    prt->ChReceive(length);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], 0x41);
    EXPECT_EQ(prt->ChReceiveResult(), 0);
    EXPECT_EQ(Wake(*prt, 0), 0);
}

// Output the driver has not taken yet is waited on too: the wake comes when
// the far end reads and the line has room again.
TEST_F(PrtOverComWait, OutputWaitingForTheDriverIsWaitedOnUntilTheFarEndReads) {
    const std::vector<std::uint8_t> message(900, 0x55);
    const auto pollOut = [&] {
        const std::vector<tWaitFd> fds = WaitFdsOf(*prt);
        return fds.size() == 1 && (fds[0].events & POLLOUT) != 0;
    };
    ASSERT_TRUE(PollUntil(
        pollOut,
        [&] {
            if (prt->ChSendReady() != 0) return;
            prt->ChSend(message.data(), static_cast<std::uint16_t>(message.size()));
            prt->ChSendResult();
        },
        tBound::Steps(10'000)));
    EXPECT_EQ(Wake(*prt, 0) & POLLOUT, 0);
    pty.ReadMaster();
    EXPECT_NE(Wake(*prt, kWakeBound) & POLLOUT, 0);
}

}  // namespace
}  // namespace wirelab
