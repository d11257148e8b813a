// Data through stacks of the service: two stacks on the two sides of the
// simulated line, brought up together and fed in both directions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/lecom/LecomMsg.h"
#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"
#include "tests/support/Codes.h"
#include "tests/support/PollUntil.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct LinePair : RegistryFixture {
    void Build(const std::string& a, const std::string& b) {
        tBuildError error;
        sideA = tLayerStack::Build(a, error, &line, 'A');
        ASSERT_NE(sideA, nullptr) << error.message;
        sideB = tLayerStack::Build(b, error, &line, 'B');
        ASSERT_NE(sideB, nullptr) << error.message;
        tLayerStack* both[] = {sideA.get(), sideB.get()};
        ASSERT_EQ(DriveAll(both, tStackGoal::Connected, clock, 1000), tWaitEnd::Reached);
    }
    void TearDown() override {
        sideA.reset();
        sideB.reset();
        RegistryFixture::TearDown();
    }

    // What arrives at to within a few polls, each one taken whole.
    std::vector<Bytes> Arrived(tLayerStack& to) {
        std::vector<Bytes> messages;
        PollUntil(
            [&] {
                for (tReceived got = to.Receive(); got.taken; got = to.Receive()) {
                    EXPECT_EQ(got.before, 0);
                    EXPECT_EQ(got.after, 0);
                    messages.emplace_back(got.data.begin(), got.data.end());
                }
                return !messages.empty();
            },
            [this] { clock.Pass(); }, tBound::Steps(20));
        return messages;
    }

    tSimLine line;
    tStepClock clock;
    std::unique_ptr<tLayerStack> sideA;
    std::unique_ptr<tLayerStack> sideB;
};

TEST_F(LinePair, FramedMessagesCrossWholeBothWays) {
    Build("NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=MBOX", "NAM=PRT NOD=2 DNO=1 LSB=1000 NAM=MBOX");
    const Bytes hello{'h', 0x10, 'i'};
    ASSERT_EQ(sideA->Send(hello.data(), 3), 0);
    EXPECT_EQ(Arrived(*sideB), std::vector<Bytes>{hello});
    const Bytes reply(300, 0x10);
    ASSERT_EQ(sideB->Send(reply.data(), 300), 0);
    EXPECT_EQ(Arrived(*sideA), std::vector<Bytes>{reply});
    EXPECT_FALSE(sideA->SendBusy());
    EXPECT_EQ(sideA->TakeSendError(), 0);
}

TEST_F(LinePair, BytesArriveAsTheyWait) {
    Build("NAM=MBOX", "NAM=MBOX");
    const std::string text = "raw bytes";
    ASSERT_EQ(sideA->Send(text.data(), static_cast<std::uint16_t>(text.size())), 0);
    const std::vector<Bytes> got = Arrived(*sideB);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), text);
}

TEST_F(LinePair, ARecordIsDeliveredWholeWhateverLengthTheLayerReports) {
    Build("NAM=LECOM NOD=1 DNO=2 LSB=1000 MAS=MASTER NAM=MBOX",
          "NAM=LECOM NOD=2 DNO=1 LSB=1000 MAS=SLAVE NAM=MBOX");
    tLecomMsg request{};
    request.Code = 17;
    request.Kind = lkRead;
    ASSERT_EQ(sideA->Send(&request, sizeof request), 0);
    const std::vector<Bytes> got = Arrived(*sideB);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), sizeof(tLecomMsg));
}

TEST_F(LinePair, ASendTheLayersRefuseSaysSoAtOnce) {
    Build("NAM=MBOX", "NAM=MBOX");
    // More than the other side's mailbox holds.
    const Bytes flood(std::size_t{2} * tSimLine::kDefaultSize, 0x55);
    const tChnResult code = sideA->Send(flood.data(), static_cast<std::uint16_t>(flood.size()));
    EXPECT_EQ(code, kMBox | kGlobalError);
    EXPECT_EQ(sideA->ErrorText(code), "Error in MBOX \"Global Error\"");
    EXPECT_EQ(sideA->TakeSendError(), 0);
}

TEST(SimLineText, NamesTheMailboxesCrosswise) {
    tSimLine line(16);
    EXPECT_EQ(line.Params('A'), "NAM=MBOX RMB=" + std::to_string(line.ToA().Handle()) +
                                    " SMB=" + std::to_string(line.ToB().Handle()));
    EXPECT_EQ(line.Params('B'), MailboxParams(line.ToB(), line.ToA()));
    EXPECT_EQ(line.ToA().Capacity(), 15);  // a ring holds one byte less
}

}  // namespace
}  // namespace wirelab
