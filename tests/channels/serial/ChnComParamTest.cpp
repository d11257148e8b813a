// Keys, their rendering and the numbered parameters of the serial port layer.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/channels/serial/ChnComFixture.h"
#include "tests/support/Codes.h"

namespace wirelab {
namespace {

using ComParams = ComFixture;

TEST_F(ComParams, ANewLayerRendersItsDefaults) {
    EXPECT_EQ(
        Render(),
        "NAM=COM COM=1 IRQ=4 BD=9600 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON DTR=OFF RTS=ON");
}

struct tRenderCase {
    const char* keys;
    const char* rendered;
};

std::ostream& operator<<(std::ostream& out, const tRenderCase& c) {
    return out << c.keys;
}

class ComRendering : public ComFixture, public ::testing::WithParamInterface<tRenderCase> {};

TEST_P(ComRendering, ShowsWhatWasSetAndReadsBackTheSame) {
    com->ChSetParam(GetParam().keys);
    ASSERT_EQ(com->ChResult(), 0);
    const std::string rendered = Render();
    EXPECT_EQ(rendered, GetParam().rendered);

    auto copy = MakeLayer<tChnCom>();
    copy->ChSetParam(rendered);
    ASSERT_EQ(copy->ChResult(), 0);
    std::string again;
    copy->ChGetParam("", again);
    EXPECT_EQ(again, rendered);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ComRendering,
    ::testing::Values(
        tRenderCase{"COM=3 IRQ=7 BD=115200 BIT=7 PAR=E STO=2",
                    "NAM=COM COM=3 IRQ=7 BD=115200 BIT=7 PAR=E STO=2 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON"},
        tRenderCase{"ADD=$02F8 PAR=none",
                    "NAM=COM COM=2 IRQ=4 BD=9600 BIT=8 PAR=N STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON"},
        // An address outside the port table is shown as it was given.
        tRenderCase{"ADD=$0300 PAR=n",
                    "NAM=COM ADD=$0300 IRQ=4 BD=9600 BIT=8 PAR=N STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON"},
        tRenderCase{"add=0 par=odd bd=1 lrb=32767 rs1=-5 rs2=$7FFFFFFF rec=off2 dtr=on rts=off",
                    "NAM=COM ADD=$0000 IRQ=4 BD=1 BIT=8 PAR=O STO=1 LRB=32767 RS1=-5 "
                    "RS2=2147483647 REC=OFF2 DTR=ON "
                    "RTS=OFF"},
        tRenderCase{"BD=300000 BIT=5 REC=OFF LRB=1",
                    "NAM=COM COM=1 IRQ=4 BD=300000 BIT=5 PAR=O STO=1 LRB=1 RS1=0 RS2=0 REC=OFF "
                    "DTR=OFF RTS=ON"},
        // DEV comes last and only when set; quotes inside are doubled.
        tRenderCase{"COM=2 DEV='/dev/ttyUSB0'",
                    "NAM=COM COM=2 IRQ=4 BD=9600 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON DEV='/dev/ttyUSB0'"},
        tRenderCase{"DEV='it''s' BD=2400",
                    "NAM=COM COM=1 IRQ=4 BD=2400 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON DEV='it''s'"},
        // Flow control shows after RTS, and only when on.
        tRenderCase{"FLO=RTSCTS DEV='/dev/ttyUSB0'",
                    "NAM=COM COM=1 IRQ=4 BD=9600 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON FLO=RTSCTS DEV='/dev/ttyUSB0'"},
        tRenderCase{"flo=xonxoff",
                    "NAM=COM COM=1 IRQ=4 BD=9600 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON FLO=XONXOFF"},
        tRenderCase{"FLO=RTSCTS FLO=OFF",
                    "NAM=COM COM=1 IRQ=4 BD=9600 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON"},
        // COM or ADD given after DEV choose the port again.
        tRenderCase{"DEV='/dev/ttyUSB0' COM=4",
                    "NAM=COM COM=4 IRQ=4 BD=9600 BIT=8 PAR=O STO=1 LRB=0 RS1=0 RS2=0 REC=ON "
                    "DTR=OFF RTS=ON"}));

class ComBadValue : public ComFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ComBadValue, IsRefusedAndKeepsTheOldSetting) {
    com->ChSetParam(
        "COM=3 IRQ=5 BD=19200 BIT=7 PAR=E STO=2 LRB=100 RS1=10 RS2=20 REC=OFF DTR=ON RTS=OFF "
        "FLO=XONXOFF DEV='fake-com'");
    ASSERT_EQ(com->ChResult(), 0);
    const std::string before = Render();
    com->ChSetParam(GetParam());
    EXPECT_EQ(com->ChResult(), kCom | kParamStringError) << GetParam();
    EXPECT_EQ(Render(), before) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(EveryKey, ComBadValue,
                         ::testing::Values("COM=0", "COM=9", "COM=-1", "COM=one", "COM", "ADD=-1",
                                           "ADD=65536", "ADD=$3F8G", "IRQ=8", "IRQ=-1", "IRQ=4.0",
                                           "BD=0", "BD=300001", "BD=9600x", "BD=", "BIT=4", "BIT=9",
                                           "BIT=eight", "PAR=X", "PAR=1", "PAR", "STO=0", "STO=3",
                                           "STO=1.5", "LRB=32768", "LRB=-1", "LRB=1k", "RS1=abc",
                                           "RS1=99999999999", "RS2=1.5", "RS2", "REC=OF",
                                           "REC=OFF3", "REC=1", "DTR=YES", "DTR=1", "DTR",
                                           "RTS=ONN", "RTS=0", "FLO=ON", "FLO=RTS", "FLO=1", "FLO",
                                           "DEV=''", "DEV=/dev/ttyS0", "DEV", "XYZ=1"));

TEST_F(ComParams, ThePortNumberChoosesTheTtyAndCloseForgetsIt) {
    // COM2 is the second serial tty.
    FakeSerialPort ttyS1("/dev/ttyS1");
    for (const char* keys : {"COM=2", "ADD=$2F8"}) {
        com->ChSetParam(keys);
        com->ChOpen();
        com->ChConnect();
        EXPECT_EQ(com->ChResult(), 0) << keys;
        EXPECT_TRUE(ttyS1.IsOpen()) << keys;
        com->ChDisConnect();
        com->ChClose();
        EXPECT_FALSE(ttyS1.IsOpen());
        EXPECT_EQ(com->ChResult(), 0);
        // Closed, the layer needs its port again before it can connect.
        com->ChOpen();
        com->ChConnect();
        EXPECT_EQ(com->ChResult(), kCom | kConnectError) << keys;
        EXPECT_EQ(com->ChState(), kStateOpen);
        com->ChClose();
    }
}

TEST_F(ComParams, PortZeroWithoutADeviceFailsToConnect) {
    for (const char* keys : {"", "ADD=$300"}) {
        com->ChSetParam(keys);
        com->ChOpen();
        com->ChConnect();
        EXPECT_EQ(com->ChResult(), kCom | kConnectError) << keys;
        EXPECT_EQ(com->ChState(), kStateOpen);
        EXPECT_EQ(com->ChResultStr(kCom | kConnectError), "Connect Error");
        com->ChClose();
    }
}

// --- numbered parameters ----------------------------------------------------

TEST_F(ComParams, ModemStatusLinesReadOneByOneAndTogether) {
    Connect();
    struct {
        std::uint16_t number;
        std::uint8_t bit;
    } const lines[] = {
        {bpCTS, kModemCTS}, {bpDSR, kModemDSR}, {bpRI, kModemRI}, {bpDCD, kModemDCD}};
    for (const auto& line : lines) {
        port.SetModemLines(line.bit);
        EXPECT_EQ(com->ChGetBinParam(kCom, bpModemLines), line.bit);
        for (const auto& other : lines)
            EXPECT_EQ(com->ChGetBinParam(kCom, other.number), other.number == line.number ? 1U : 0U)
                << other.number;
        port.SetModemLines(static_cast<std::uint8_t>(0xF0 & ~line.bit));
        EXPECT_EQ(com->ChGetBinParam(kCom, line.number), 0U);
        EXPECT_EQ(com->ChResult(), 0);
    }
    // The low byte of the class number is not looked at.
    port.SetModemLines(kModemDCD | kModemCTS);
    EXPECT_EQ(com->ChGetBinParam(kCom | 0x42, bpModemLines), kModemDCD | kModemCTS);
}

struct tLinesCase {
    std::uint16_t number;
    std::intptr_t value;
    bool dtr;
    bool rts;
};

std::ostream& operator<<(std::ostream& out, const tLinesCase& c) {
    return out << c.number << "=" << c.value;
}

class ComSetLines : public ComFixture, public ::testing::WithParamInterface<tLinesCase> {};

TEST_P(ComSetLines, DriveDtrAndRtsWith1ForARaisedLine) {
    Connect("DTR=ON RTS=ON");  // both cleared at connect
    ASSERT_FALSE(port.Dtr());
    ASSERT_FALSE(port.Rts());
    com->ChSetBinParam(kCom, GetParam().number, GetParam().value);
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(port.Dtr(), GetParam().dtr);
    EXPECT_EQ(port.Rts(), GetParam().rts);
}

INSTANTIATE_TEST_SUITE_P(Values, ComSetLines,
                         ::testing::Values(tLinesCase{bpModemLines, 0, false, false},
                                           tLinesCase{bpModemLines, 1, true, false},
                                           tLinesCase{bpModemLines, 2, false, true},
                                           tLinesCase{bpModemLines, 3, true, true},
                                           // other bits are ignored
                                           tLinesCase{bpModemLines, 0xFC, false, false},
                                           tLinesCase{bpDTR, 1, true, false},
                                           tLinesCase{bpDTR, 2, false, false},
                                           tLinesCase{bpRTS, 1, false, true},
                                           tLinesCase{bpRTS, 0xFE, false, false}));

TEST_F(ComParams, AScriptedModemSeesDtrDrop) {
    Connect();
    std::vector<bool> dtrLevels;
    port.OnControlLines([&](bool dtr, bool) { dtrLevels.push_back(dtr); });
    com->ChSetBinParam(kCom, bpModemLines, 0);
    com->ChSetBinParam(kCom, bpModemLines, 1);
    com->ChDisConnect();
    EXPECT_EQ(dtrLevels, (std::vector<bool>{false, true, false}));
}

TEST_F(ComParams, NumbersWithoutAMeaningGiveGlobalError) {
    Connect();
    for (std::uint16_t number :
         {bpDTR, bpRTS, std::uint16_t{0x104}, std::uint16_t{0x100}, std::uint16_t{0x10A}}) {
        EXPECT_EQ(com->ChGetBinParam(kCom, number), 0U) << number;
        EXPECT_EQ(com->ChResult(), kCom | kGlobalError) << number;
    }
    for (std::uint16_t number : {bpCTS, bpDSR, bpRI, bpDCD, std::uint16_t{0x104}}) {
        com->ChSetBinParam(kCom, number, 1);
        EXPECT_EQ(com->ChResult(), kCom | kGlobalError) << number;
    }
}

TEST_F(ComParams, OtherClassesHaveNoLayerBelow) {
    Connect();
    EXPECT_EQ(com->ChGetBinParam(kMod2, bpModemLines), 0U);
    EXPECT_EQ(com->ChResult(), kCom | kNextNotExists);
    com->ChSetBinParam(kMod2, bpModemLines, 3);
    EXPECT_EQ(com->ChResult(), kCom | kNextNotExists);
    EXPECT_TRUE(port.Dtr());  // unchanged: DTR=OFF raised it at connect
}

TEST_F(ComParams, ModemLinesWithoutAPortGiveGlobalError) {
    com->ChSetBinParam(kCom, bpModemLines, 3);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError);
    EXPECT_EQ(com->ChGetBinParam(kCom, bpDCD), 0U);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError);
}

TEST_F(ComParams, FailingPlatformCallsGiveGlobalError) {
    Connect();
    port.Fail(tFakeOp::ModemStatus, tPortStatus::Failed);
    port.SetModemLines(kModemDCD);
    EXPECT_EQ(com->ChGetBinParam(kCom, bpDCD), 0U);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError);
    // Both lines are driven even when DTR fails.
    port.Fail(tFakeOp::SetDtr, tPortStatus::Failed);
    com->ChSetBinParam(kCom, bpModemLines, 3);
    EXPECT_EQ(com->ChResult(), kCom | kGlobalError);
    EXPECT_TRUE(port.Rts());
}

}  // namespace
}  // namespace wirelab
