// The modem layer's keys, numbered parameters, result texts, AT engine and
// its reach into the layer below, over tChnCom on a fake port.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channels/ChnMod2.h"
#include "channels/Tokenizer.h"
#include "tests/channels/ModemFixture.h"
#include "tests/channels/RefusingLine.h"

namespace wirelab {
namespace {

constexpr tChnResult kMod2 = 0x0700;

struct ModemLayer : RegistryFixture {};

// --- keys and their rendering ------------------------------------------------

TEST_F(ModemLayer, FreshModemRendersItsDefaultsInThreeGroups) {
    auto mod2 = MakeLayer<tChnMod2>();
    std::string text;
    mod2->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=MOD2 MAS=SLAVE HWI=ON HWH=ON REP=3 SFC=N");
    mod2->ChGetParam("1", text);
    EXPECT_EQ(text, "NAM=MOD2 MAS=SLAVE HWI=ON HWH=ON REP=3 SFC=N");
    mod2->ChGetParam("2", text);
    EXPECT_EQ(
        text,
        " I1S='ATZ' I2S='' I3S='' PNS='ATD' PNN='' OKS='OK' ERS='ERROR' COS='CONNECT' BUS='BUSY'"
        " NCS='NO CARRIER' SHS='+++' HUS='ATH'");
    mod2->ChGetParam("3", text);
    EXPECT_EQ(
        text,
        " DES=2000 DIL=2000 DIH=5000 DHL=2000 DHH=5000 DI1=2000 DI2=500 DI3=500 DBU=60000 QAT=500"
        " QCA=5000 QD1=10000 QD2=5000 QD3=5000");
    mod2->ChGetParam("4", text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(mod2->ChResult(), 0);
}

TEST_F(ModemLayer, BenchStringsConfigureEveryGroup) {
    auto mod2 = MakeLayer<tChnMod2>();
    mod2->ChSetParam(kBenchMaster + " PNN='0123' I2S='it''s' QD3=-1");
    ASSERT_EQ(mod2->ChResult(), 0);
    std::string text;
    mod2->ChGetParam("", text);
    EXPECT_EQ(text, "NAM=MOD2 MAS=MASTER HWI=ON HWH=ON REP=1 SFC=N");
    mod2->ChGetParam("2", text);
    EXPECT_EQ(
        text,
        " I1S='ATZ' I2S='it's' I3S='ATS0=1' PNS='ATD' PNN='0123' OKS='OK' ERS='ERROR' COS='CONNECT'"
        " BUS='BUSY' NCS='NO CARRIER' SHS='+++' HUS='ATH'");
    mod2->ChGetParam("3", text);
    EXPECT_EQ(text,
              " DES=500 DIL=500 DIH=500 DHL=500 DHH=500 DI1=2000 DI2=500 DI3=500 DBU=60000 QAT=500"
              " QCA=5000 QD1=35000 QD2=5000 QD3=-1");
}

struct KeyCase {
    const char* param;
    bool accepted;
    const char* group1;  // rendering of group 1 afterwards
};

class ModemKey : public RegistryFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ModemKey, IsAppliedOrRefusedKeepingTheOldSetting) {
    auto mod2 = MakeLayer<tChnMod2>();
    mod2->ChSetParam("MAS=MASTER SFC=DSR HWH=OFF REP=7");
    ASSERT_EQ(mod2->ChResult(), 0);
    mod2->ChSetParam(GetParam().param);
    EXPECT_EQ(mod2->ChResult(), GetParam().accepted ? 0 : kMod2 | kParamStringError);
    std::string text;
    mod2->ChGetParam("", text);
    EXPECT_EQ(text, std::string("NAM=MOD2 ") + GetParam().group1);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ModemKey,
    ::testing::Values(KeyCase{"SFC=cts", true, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=CTS"},
                      KeyCase{"SFC=1", true, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=CTS"},
                      KeyCase{"SFC=2", true, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"SFC=NONE", true, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=N"},
                      KeyCase{"SFC=0", true, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=N"},
                      KeyCase{"SFC=CTSX", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"SFC", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"MAS=Slave", true, "MAS=SLAVE HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"MAS=BOTH", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"HWI=Off HWH=on", true, "MAS=MASTER HWI=OFF HWH=ON REP=7 SFC=DSR"},
                      KeyCase{"HWH=maybe", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"REP=0", true, "MAS=MASTER HWI=ON HWH=OFF REP=0 SFC=DSR"},
                      KeyCase{"REP=$FF", true, "MAS=MASTER HWI=ON HWH=OFF REP=255 SFC=DSR"},
                      KeyCase{"REP=256", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"REP=-1", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"REP=3x", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"DES=soon", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"},
                      KeyCase{"XYZ=1", false, "MAS=MASTER HWI=ON HWH=OFF REP=7 SFC=DSR"}));

TEST_F(ModemLayer, TextLongerThanFortyCharactersIsCut) {
    auto mod2 = MakeLayer<tChnMod2>();
    const std::string fifty(50, 'X');
    mod2->ChSetParam("I2S='" + fifty + "' DES=x");
    EXPECT_EQ(mod2->ChResult(), kMod2 | kParamStringError);  // the text before DES stays applied
    std::string text;
    mod2->ChGetParam("2", text);
    EXPECT_NE(text.find("I2S='" + fifty.substr(0, 40) + "' "), std::string::npos) << text;
}

// --- result texts -------------------------------------------------------------

struct TextCase {
    tChnResult code;
    const char* text;
};

class ModemResultText : public RegistryFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ModemResultText, IsRenderedForItsCode) {
    auto mod2 = MakeLayer<tChnMod2>();
    EXPECT_EQ(mod2->ChResultStr(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ModemResultText,
    ::testing::Values(
        TextCase{0x0700, "Ok"}, TextCase{0x07E2, "Not Connect"}, TextCase{0x07E3, "Open Error"},
        TextCase{0x070C, "Modem responds ERROR"}, TextCase{0x070D, "Modem responds NO CARRIER"},
        TextCase{0x0713, "Unknown Answer from Modem"},
        TextCase{0x0714, "Too Long Answer from Modem"}, TextCase{0x0715, "HW Send Error"},
        TextCase{0x0716, "HW Receive Error"}, TextCase{0x0717, "TimeOut while Receive"},
        TextCase{0x0718, "TimeOut while Send"}, TextCase{0x07A0, "Error in 1.Init AT Cmd"},
        TextCase{0x07A1, "Error in 2.Init AT Cmd"}, TextCase{0x07A2, "Error in 3.Init AT Cmd"},
        TextCase{0x07A3, "Phone Number Absent"}, TextCase{0x07A4, "Dial Number Error"},
        TextCase{0x07A5, "Not CD"}, TextCase{0x07A6, "SW HangUp Error"},
        // AT results 1 (CONNECT) and 10 (BUSY) have no text.
        TextCase{0x0701, ""}, TextCase{0x070A, ""},
        // Another class without a layer below.
        TextCase{0x09E2, "Unknown Error for this Channel $09E2"}));

// --- numbered parameters over the serial layer ----------------------------------

struct OpenModem : ModemFixture {
    void SetUp() override {
        ModemFixture::SetUp();
        Use(end);
        end.Build("NAM=MOD2");
        end.Open();
    }
    tChnMod2& mod2() { return end.Mod2(); }

    tModemEnd end{"fake-at"};
};

TEST_F(OpenModem, LinesAndStatusReachTheSerialLayer) {
    end.Port().SetModemLines(kModemCTS | kModemDCD);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, bpModemLines), 0x90u);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, bpCTS), 1u);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, bpDSR), 0u);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, bpRI), 0u);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, bpDCD), 1u);
    EXPECT_EQ(mod2().ChResult(), 0);

    mod2().ChSetBinParam(kMod2, bpModemLines, 0x102);  // only the low byte counts: RTS on, DTR off
    EXPECT_EQ(mod2().ChResult(), 0);
    EXPECT_FALSE(end.Port().Dtr());
    EXPECT_TRUE(end.Port().Rts());
    mod2().ChSetBinParam(kMod2, bpDTR, 1);
    EXPECT_TRUE(end.Port().Dtr());

    // A number for the serial layer's class is answered there.
    EXPECT_EQ(mod2().ChGetBinParam(0x0300, 0x109), 1u);
    EXPECT_EQ(mod2().ChResult(), 0);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, tChnMod2::kBpConnState), 1u);
}

TEST_F(OpenModem, UnknownNumbersAreGlobalErrors) {
    mod2().ChSetBinParam(kMod2, 300, 1);
    EXPECT_EQ(mod2().ChResult(), kMod2 | kGlobalError);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, 300), 0u);
    EXPECT_EQ(mod2().ChResult(), kMod2 | kGlobalError);
    mod2().ChSetBinParam(kMod2, kAtSendRead, 0);  // no job record given
    EXPECT_EQ(mod2().ChResult(), kMod2 | kGlobalError);
}

TEST_F(ModemLayer, WithoutLowerLayerTheNineOperationsReportNextChannelNotExists) {
    auto mod2 = MakeLayer<tChnMod2>();
    EXPECT_EQ(mod2->ChHWReceiveReady(), 1);
    EXPECT_EQ(mod2->ChHWReceiveChar(), 0);
    EXPECT_EQ(mod2->ChReceiveResult(), kMod2 | kNextNotExists);
    EXPECT_EQ(mod2->ChHWSendReady(), 0);
    EXPECT_EQ(mod2->ChSendResult(), kMod2 | kNextNotExists);
    EXPECT_EQ(mod2->ChHWModemStatus(), 0);
    EXPECT_EQ(mod2->ChResult(), kMod2 | kNextNotExists);
    mod2->ChOpen();
    EXPECT_EQ(mod2->ChResult(), kMod2 | kNextNotExists);
    EXPECT_EQ(mod2->ChState(), 0);
}

TEST_F(ModemLayer, ClosedModemRefusesTheLineBelow) {
    tModemEnd end("fake-closed");
    end.Build("NAM=MOD2");
    EXPECT_EQ(end.Mod2().ChHWReceiveReady(), 1);
    EXPECT_EQ(end.Mod2().ChReceiveResult(), kMod2 | kNotOpen);
    EXPECT_EQ(end.Mod2().ChHWSendReady(), 1);
    EXPECT_EQ(end.Mod2().ChSendResult(), kMod2 | kNotOpen);
    end.Mod2().ChConnect();
    EXPECT_EQ(end.Mod2().ChResult(), kMod2 | kNotOpen);
    end.Free();
}

// A layer below that never reaches the state it is asked for.
class tStuckLayer : public TChnVirt {
public:
    void ChOpen() override { reported_ = 1; }
    void ChConnect() override { reported_ = 2; }
    void ChDisConnect() override {}
    void ChClose() override {}
    std::uint16_t ChReady() override { return opens_ ? reported_ : 0; }
    bool opens_ = true;

private:
    std::uint16_t reported_ = 0;
};

using tModemOver = tLayerOver<tChnMod2>;

TEST_F(ModemLayer, OpenGivesUpOnALowerLayerThatNeverOpens) {
    auto* stuck = new tStuckLayer;
    stuck->opens_ = false;
    std::unique_ptr<tModemOver, ChnDeleter> mod2(new tModemOver(stuck));
    mod2->ChOpen();
    EXPECT_EQ(mod2->ChResult(), kMod2 | kOpenError);
    EXPECT_EQ(mod2->ChResultStr(kMod2 | kOpenError), "Open Error");
    EXPECT_EQ(mod2->ChState(), 0);
}

TEST_F(ModemLayer, CloseGivesUpOnALowerLayerThatNeverDisconnects) {
    std::unique_ptr<tModemOver, ChnDeleter> mod2(new tModemOver(new tStuckLayer));
    mod2->ChOpen();
    ASSERT_EQ(mod2->ChResult(), 0);
    ASSERT_EQ(mod2->ChState(), 1);
    mod2->ChClose();
    EXPECT_EQ(mod2->ChResult(), kMod2 | kCloseError);
    EXPECT_EQ(mod2->ChResultStr(kMod2 | kCloseError), "Close Error");
    EXPECT_EQ(mod2->ChState(), 1);  // nothing changed; freeing it still ends
}

// The serial layer opens, its device does not: the modem's open fails and
// leaves nothing open below, so the next open is a fresh one.
TEST_F(ModemLayer, FailedOpenClosesTheSerialLayerAgain) {
    constexpr tChnResult kCom = 0x0300;
    const std::string params = "NAM=MOD2 NAM=COM DEV='/nonexistent/modem' LRB=1000";
    auto mod2 = MakeLayer<tChnMod2>();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        mod2->ChSetParam(params);  // closing forgets the device, as the bench knows
        ASSERT_EQ(mod2->ChResult(), 0);
        mod2->ChOpen();
        EXPECT_EQ(mod2->ChResult(), kCom | kConnectError) << attempt;
        EXPECT_EQ(mod2->ChState(), 0) << attempt;
        EXPECT_EQ(mod2->Next()->ReadyWord(), 0) << attempt;
    }
    mod2->ChClose();
    EXPECT_EQ(mod2->ChResult(), 0);

    FakeSerialPort port("fake-late");  // the device is there now
    mod2->ChSetParam("NAM=MOD2 NAM=COM DEV='fake-late' LRB=1000");
    mod2->ChOpen();
    EXPECT_EQ(mod2->ChResult(), 0);
    EXPECT_EQ(mod2->ChState(), 1);
    EXPECT_TRUE(port.IsOpen());
}

// --- the AT engine ----------------------------------------------------------------

struct AtCase {
    const char* name;
    std::uint16_t kind;
    const char* cmd;
    const char* answer;  // what the port delivers once the command is written
    std::int32_t result;
    const char* written;
};

void PrintTo(const AtCase& c, std::ostream* os) {
    *os << c.name;
}

class AtEngine : public OpenModem, public ::testing::WithParamInterface<AtCase> {};

TEST_P(AtEngine, AnswerGivesResult) {
    const AtCase& c = GetParam();
    const bool sends = c.kind != kAtRead && c.kind != kAtReadAgain;
    if (sends) {
        end.Port().OnWritten([&](std::span<const std::uint8_t>) { end.Port().Feed(c.answer); });
    } else {
        end.Port().Feed(c.answer);
    }
    tAtCmdBuff job;
    job.Cmd = c.cmd;
    job.TimeOut = 500;
    mod2().ChSetBinParam(kMod2, c.kind, reinterpret_cast<std::intptr_t>(&job));
    EXPECT_EQ(mod2().ChResult(), 0);
    ASSERT_TRUE(
        RunUntil([&] { return mod2().ChGetBinParam(kMod2, tChnMod2::kBpAtState) == 8; }, 2000));
    EXPECT_EQ(static_cast<std::int32_t>(mod2().ChGetBinParam(kMod2, tChnMod2::kBpAtResult)),
              c.result);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, tChnMod2::kBpAtResult), 0u);  // read once, then cleared
    EXPECT_EQ(end.Port().TakeWrittenText(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AtEngine,
    ::testing::Values(
        AtCase{"EchoThenOk", kAtSendRead, "ATL1M3", "ATL1M3\r\r\nOK\r\n", 0, "ATL1M3\r"},
        // The echo is upper-cased as it arrives, so it no longer equals a lower-case command.
        AtCase{"LowerCaseEcho", kAtSendRead, "atl1m3", "atl1m3\r\r\nOK\r\n", 19, "atl1m3\r"},
        AtCase{"ConnectByPrefix", kAtSendRead, "ATD1", "\r\nCONNECT 9600\r", 1, "ATD1\r"},
        AtCase{"Busy", kAtSendRead, "ATD1", "\r\nBUSY\r\n", 10, "ATD1\r"},
        AtCase{"Error", kAtSendRead, "ATX", "\r\nERROR\r\n", 12, "ATX\r"},
        AtCase{"NoCarrier", kAtSendRead, "ATD1", "\r\nno carrier\r\n", 13, "ATD1\r"},
        AtCase{"Unknown", kAtSendRead, "AT", "\r\nRINGING\r\n", 19, "AT\r"},
        AtCase{"LineFeedWithoutCr", kAtSendRead, "AT", "OK\n", 20, "AT\r"},
        AtCase{"PartialLineAtTimeOut", kAtSendRead, "AT", "OK", 0, "AT\r"},
        AtCase{"NoAnswer", kAtSendRead, "AT", "", 23, "AT\r"},
        AtCase{"SendOnlyReadsNothing", kAtSend, "ATZ", "\r\nERROR\r\n", 0, "ATZ\r"},
        AtCase{"RawSendWithoutCr", kAtSendRaw, "+++", "", 0, "+++"},
        AtCase{"ReadWithoutSending", kAtRead, "ATIGNORED", "\r\nBUSY\r\n", 10, ""},
        AtCase{"ReadAgainWithoutSending", kAtReadAgain, "", "CONNECT\r", 1, ""},
        // Without the echo skip a kind 514 job takes the echo for an answer.
        AtCase{"ReadDoesNotSkipEcho", kAtRead, "AT", "AT\r\r\nOK\r\n", 19, ""}),
    [](const ::testing::TestParamInfo<AtCase>& info) { return std::string(info.param.name); });

TEST_F(OpenModem, EmptyOkTextMatchesEveryAnswer) {
    mod2().ChSetParam("OKS=''");
    end.Port().OnWritten([&](std::span<const std::uint8_t>) { end.Port().Feed("BUSY\r"); });
    mod2().AtStart("AT", kAtSendRead, 0, 0, 500);
    ASSERT_TRUE(RunUntil([&] { return mod2().AtState() == 8; }, 1000));
    EXPECT_EQ(mod2().AtResult(), 0);
}

TEST_F(OpenModem, FlowControlLineOffEndsAtOnceWithZeroTimeOut) {
    mod2().ChSetParam("SFC=CTS");
    end.Port().SetModemLines(0);
    mod2().AtStart("AT", kAtSendRead, 0, 0, 0);
    EXPECT_EQ(mod2().AtState(), 8);
    EXPECT_EQ(mod2().AtResult(), 24);
    EXPECT_EQ(end.Port().TakeWrittenText(), "");
}

TEST_F(OpenModem, FlowControlLineComingOnLetsTheCommandGo) {
    mod2().ChSetParam("SFC=DSR");
    end.Port().SetModemLines(0);
    end.Port().OnWritten([&](std::span<const std::uint8_t>) { end.Port().Feed("OK\r"); });
    mod2().AtStart("AT", kAtSendRead, 0, 0, 1000);
    Run(500);
    EXPECT_EQ(mod2().AtState(), 2);
    end.Port().SetModemLines(kModemDSR);
    ASSERT_TRUE(RunUntil([&] { return mod2().AtState() == 8; }, 1000));
    EXPECT_EQ(mod2().AtResult(), 0);
    EXPECT_EQ(end.Port().TakeWrittenText(), "AT\r");
}

TEST_F(OpenModem, DelaysBeforeAndAfterAreWaited) {
    end.Port().OnWritten([&](std::span<const std::uint8_t>) { end.Port().Feed("OK\r"); });
    mod2().AtStart("ATZ", kAtSendRead, 300, 300, 500);
    for (int step = 0; step < 5; ++step) {  // 275 ms < 300 ms
        Step();
        EXPECT_EQ(mod2().AtState(), 0);
    }
    EXPECT_EQ(end.Port().TakeWrittenText(), "");
    Step();
    EXPECT_EQ(mod2().AtState(), 4);  // sending ends the call
    EXPECT_EQ(end.Port().TakeWrittenText(), "ATZ\r");
    EXPECT_EQ(mod2().AtState(), 5);  // the fake port sends at once
    for (int step = 0; step < 5; ++step) {
        Step();
        EXPECT_EQ(mod2().AtState(), 5);
    }
    Step();
    EXPECT_EQ(mod2().AtState(), 8);
    EXPECT_EQ(mod2().AtResult(), 0);
}

TEST_F(OpenModem, RefusedWriteIsHwSendError) {
    end.Port().Fail(tFakeOp::Write, tPortStatus::Failed);
    mod2().AtStart("AT", kAtSendRead, 0, 0, 500);
    EXPECT_EQ(mod2().AtState(), 8);
    EXPECT_EQ(mod2().AtResult(), 21);
}

TEST_F(OpenModem, SendNotDrainedWithinQatIsSendTimeOut) {
    end.Port().HoldOutput(true);
    mod2().AtStart("AT", kAtSendRead, 0, 0, 500);
    ASSERT_TRUE(RunUntil([&] { return mod2().AtState() == 8; }, 2000));
    EXPECT_EQ(mod2().AtResult(), 24);
}

TEST_F(OpenModem, LineErrorWhileReadingIsHwReceiveError) {
    end.Port().OnWritten([&](std::span<const std::uint8_t>) {
        end.Port().Feed("OK\r");
        end.Port().InjectErrors(kLineParity);
    });
    mod2().AtStart("AT", kAtSendRead, 0, 0, 500);
    ASSERT_TRUE(RunUntil([&] { return mod2().AtState() == 8; }, 1000));
    EXPECT_EQ(mod2().AtResult(), 22);
}

}  // namespace
}  // namespace wirelab
