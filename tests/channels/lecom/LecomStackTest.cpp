// A LECOM master and a LECOM slave, each a whole stack built from the bench's
// parameter strings, talking over the simulated line and over a pair of
// pseudo-terminals joined like a cable.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "channels/lecom/ChnLecom.h"
#include "tests/channels/lecom/LecomRecords.h"
#include "tests/channels/lecom/LecomSide.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using namespace lecomtest;

const std::string kMasterKeys = "NAM=LECOM NOD=1 DNO=2 LSB=1000 MAS=MASTER";
const std::string kSlaveKeys = "NAM=LECOM NOD=2 DNO=1 LSB=1000 MAS=SLAVE";

// How a pair of stacks is joined.
struct LineCase {
    const char* name;
    bool pty;
    bool chnOnTop;  // the bench's optional top layer
    bool extendedCodes;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

struct LecomPair : RegistryFixture, ::testing::WithParamInterface<LineCase> {
    void SetUp() override {
        RegistryFixture::SetUp();
        const LineCase& c = GetParam();
        std::string below[2];
        if (c.pty) {
            ptys[0] = std::make_unique<PtyPair>();
            ptys[1] = std::make_unique<PtyPair>();
            for (int i = 0; i < 2; ++i) {
                below[i] = "NAM=COM " + ptys[i]->DevKey() + " BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
            }
        } else {
            sim = std::make_unique<test::SimLine>();
            below[0] = sim->Params('A');
            below[1] = sim->Params('B');
        }
        const std::string top = c.chnOnTop ? "NAM=CHN " : "";
        const std::string scd = c.extendedCodes ? " SCD=ON " : " SCD=OFF ";
        master = std::make_unique<LecomSide>(top + kMasterKeys + scd + below[0]);
        slave = std::make_unique<LecomSide>(top + kSlaveKeys + scd + below[1]);
        ASSERT_EQ(master->top->ChState(), kStateConnected);
        ASSERT_EQ(slave->top->ChState(), kStateConnected);
    }
    void TearDown() override {
        master.reset();
        slave.reset();
        RegistryFixture::TearDown();
    }

    // Between the two far ends of the pseudo-terminals the test is the cable.
    void Carry() {
        if (!GetParam().pty) return;
        for (int i = 0; i < 2; ++i) {
            const std::vector<std::uint8_t> bytes = ptys[i]->ReadMaster();
            if (!bytes.empty()) ptys[1 - i]->WriteMaster(bytes);
        }
    }

    void Send(LecomSide& from, const tLecomMsg& msg) {
        from.Send(msg);
        EXPECT_TRUE(PollUntil([&] { return from.top->ChSendReady() == 0; }, kKernelWait));
    }

    // What arrives; over the pseudo-terminals the kernel may need a while, and
    // `bound` ends the wait for a telegram that should not come.
    std::optional<tLecomMsg> Arrival(LecomSide& at, tBound bound = kKernelWait) {
        std::optional<tLecomMsg> msg;
        auto arrived = [&] {
            Carry();
            msg = at.Receive();
            return msg.has_value();
        };
        if (GetParam().pty) {
            PollUntil(arrived, bound);
        } else {
            arrived();
        }
        return msg;
    }

    // A request from the master that the slave decodes as sent.
    void Request(const tLecomMsg& msg, const tLecomMsg& expected) {
        Send(*master, msg);
        const auto got = Arrival(*slave);
        ASSERT_TRUE(got.has_value());
        ExpectSameRecord(*got, expected);
    }
    void Reply(const tLecomMsg& msg, const tLecomMsg& expected) {
        Send(*slave, msg);
        const auto got = Arrival(*master);
        ASSERT_TRUE(got.has_value());
        ExpectSameRecord(*got, expected);
    }

    std::unique_ptr<test::SimLine> sim;
    std::unique_ptr<PtyPair> ptys[2];
    std::unique_ptr<LecomSide> master;
    std::unique_ptr<LecomSide> slave;
};

TEST_P(LecomPair, ReadRequestAndReplyWithValue) {
    const std::uint8_t subCode = GetParam().extendedCodes ? 3 : 0;
    Request(Extended(Msg(1000, lkRead), 3), Extended(ReadRequest(1000), subCode));
    std::uint16_t source = 9, destination = 9;
    slave->Lecom().ChGetNode(source, destination);
    EXPECT_EQ(source, 0);
    EXPECT_EQ(destination, 2);
    EXPECT_FALSE(slave->Lecom().Master());
    EXPECT_TRUE(master->Lecom().Master());

    tLecomMsg reply = Extended(Long(5), 3);
    reply.Code = 1000;
    tLecomMsg expected = Extended(Long(5), subCode);
    expected.Code = 1000;
    Reply(reply, expected);
}

TEST_P(LecomPair, WriteRequestOfEachTypeAnsweredWithAckOrNak) {
    const tLecomMsg values[] = {
        Real(1.5),         Real(-0.25),       Real(12345678901.0),    Byte(10),
        Word(0x5678),      Long(-1),          Str("ABCDEFGHIJKLMNO"), Str(""),
        Long(8, lvOktStr), Long(-1, lvOktStr)};
    bool ack = true;
    for (const tLecomMsg& value : values) {
        SCOPED_TRACE(static_cast<int>(value.ValType));
        Request(value, value);
        Reply(Control(ack ? ACK : NAK), Control(ack ? ACK : NAK));
        ack = !ack;
    }
}

TEST_P(LecomPair, ErrorReplyAndUnknownCodeReply) {
    Request(Msg(7, lkRead), ReadRequest(7));
    Reply(Control('?'), Control('?'));
    Request(Msg(7, lkRead), ReadRequest(7));
    Reply(Control(EOT), Control(EOT));
    Reply(Str("", 7, lkRead), Control(EOT));
}

TEST_P(LecomPair, SlaveSkipsARequestForAnotherNode) {
    master->top->ChSetParam(GetParam().chnOnTop ? "NAM=LECOM DNO=3" : "DNO=3");
    ASSERT_EQ(master->top->ChResult(), 0);
    Send(*master, Msg(7, lkRead));
    master->top->ChSetParam(GetParam().chnOnTop ? "NAM=LECOM DNO=2" : "DNO=2");
    Request(Msg(8, lkRead), ReadRequest(8));
    EXPECT_FALSE(Arrival(*slave, tBound::Tries(10'000)).has_value());
}

INSTANTIATE_TEST_SUITE_P(Lines, LecomPair,
                         ::testing::Values(LineCase{"SimulatedLine", false, false, false},
                                           LineCase{"SimulatedLineExtendedCodes", false, false,
                                                    true},
                                           LineCase{"SimulatedLineUnderChn", false, true, true},
                                           LineCase{"PseudoTerminals", true, false, true},
                                           LineCase{"PseudoTerminalsUnderChn", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes the master puts on the simulated line are those of the golden read
// request, and the slave decodes them from there.
using LecomOnTheLine = RegistryFixture;

TEST_F(LecomOnTheLine, ReadRequestBytesInTheMailbox) {
    test::SimLine line;
    LecomSide master(kMasterKeys + " SCD=ON " + line.Params('A'));
    LecomSide slave(kSlaveKeys + " SCD=ON " + line.Params('B'));
    master.Send(Extended(Msg(7, lkRead), 3));
    std::string wire;
    while (line.toB.DataCount() > 0) wire += static_cast<char>(line.toB.Get());
    EXPECT_EQ(wire, std::string({EOT, '0', '2', '!', '0', '0', '0', '7', '0', '3', ENQ}));
    for (char c : wire) line.toB.Put(static_cast<std::uint8_t>(c));
    const auto got = slave.Receive();
    ASSERT_TRUE(got.has_value());
    ExpectSameRecord(*got, Extended(ReadRequest(7), 3));
}

// A slave stacked over CHN over a second LECOM layer: a reply that makes no
// telegram (a first character the slave has no telegram for) is a send of
// nothing. The layer below takes a send of length 0 as a record handed to it,
// and must not be given one from the 7-byte send buffer above.
TEST_F(LecomOnTheLine, AReplyThatMakesNoTelegramSendsNothingThroughASecondLecom) {
    test::SimLine line;
    LecomSide stacked(
        "NAM=LECOM NOD=2 DNO=1 LSB=7 MAS=SLAVE NAM=CHN NAM=LECOM NOD=1 DNO=2 "
        "LSB=1000 MAS=MASTER " +
        line.Params('A'));
    ASSERT_EQ(stacked.top->ChState(), kStateConnected);
    ASSERT_EQ(stacked.top->ChGetNumChn(), 4);
    tLecomMsg nothing = Msg(7, lkRead);
    nothing.ValType = lvString;
    nothing.StrVal.Assign("x");
    stacked.Send(nothing);
    EXPECT_EQ(line.toB.DataCount(), 0) << "the lower layer sent a telegram of its own";
}

// Reals whose text of eleven digits would be longer than the twelve characters a
// receiver collects arrive all the same, with as many digits as fit.
TEST_F(LecomOnTheLine, RealsOfEveryMagnitudeArriveWithoutError) {
    test::SimLine line;
    LecomSide master(kMasterKeys + " SCD=OFF " + line.Params('A'));
    LecomSide slave(kSlaveKeys + " SCD=OFF " + line.Params('B'));
    struct Row {
        double value;
        double relative;  // error the digits that fit leave
    };
    for (const Row row :
         {Row{1.0 / 3, 1e-9}, Row{-2.0 / 3, 1e-9}, Row{123456789012.0, 0},
          Row{-1.2345678901e-100, 1e-4}, Row{1.2345678901e100, 1e-5},
          Row{std::numbers::pi * 1e-7, 1e-6}, Row{12345678901.0, 0}, Row{-0.25, 0}}) {
        SCOPED_TRACE(row.value);
        master.Send(Real(row.value));
        const auto got = slave.Receive();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->ValType, lvReal);
        EXPECT_NEAR(got->RealVal, row.value, std::fabs(row.value) * row.relative);
    }
}

}  // namespace
}  // namespace wirelab
