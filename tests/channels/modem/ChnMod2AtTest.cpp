// The modem layer's keys, numbered parameters, result texts and its reach into
// the layer below, over tChnCom on a fake port. Its AT jobs are tested with the
// SMS layer's in AtEngineTest.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channels/core/Timer.h"
#include "channels/core/Tokenizer.h"
#include "channels/modem/ChnMod2.h"
#include "tests/channels/modem/ModemFixture.h"
#include "tests/support/Codes.h"
#include "tests/support/PollUntil.h"
#include "tests/support/RefusingLine.h"

namespace wirelab {
namespace {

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
    ::testing::Values(TextCase{kMod2, "Ok"}, TextCase{kMod2 | kNotConnect, "Not Connect"},
                      TextCase{kMod2 | kOpenError, "Open Error"},
                      TextCase{kMod2 | tChnMod2::kErrModemError, "Modem responds ERROR"},
                      TextCase{kMod2 | tChnMod2::kErrModemNoCarrier, "Modem responds NO CARRIER"},
                      TextCase{kMod2 | tChnMod2::kErrUnknownAnswer, "Unknown Answer from Modem"},
                      TextCase{kMod2 | tChnMod2::kErrTooLongAnswer, "Too Long Answer from Modem"},
                      TextCase{kMod2 | tChnMod2::kErrHwSend, "HW Send Error"},
                      TextCase{kMod2 | tChnMod2::kErrHwReceive, "HW Receive Error"},
                      TextCase{kMod2 | tChnMod2::kErrReceiveTimeOut, "TimeOut while Receive"},
                      TextCase{kMod2 | tChnMod2::kErrSendTimeOut, "TimeOut while Send"},
                      TextCase{kMod2 | tChnMod2::kErrInit1, "Error in 1.Init AT Cmd"},
                      TextCase{kMod2 | tChnMod2::kErrInit2, "Error in 2.Init AT Cmd"},
                      TextCase{kMod2 | tChnMod2::kErrInit3, "Error in 3.Init AT Cmd"},
                      TextCase{kMod2 | tChnMod2::kErrNoPhoneNumber, "Phone Number Absent"},
                      TextCase{kMod2 | tChnMod2::kErrDial, "Dial Number Error"},
                      TextCase{kMod2 | tChnMod2::kErrNotCD, "Not CD"},
                      TextCase{kMod2 | tChnMod2::kErrSwHangUp, "SW HangUp Error"},
                      // AT results 1 (CONNECT) and 10 (BUSY) have no text.
                      TextCase{kMod2 | 0x01, ""}, TextCase{kMod2 | 0x0A, ""},
                      // Another class without a layer below.
                      TextCase{kNet | kNotConnect, "Unknown Error for this Channel $09E2"}));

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
    EXPECT_EQ(mod2().ChGetBinParam(kCom, 0x109), 1u);
    EXPECT_EQ(mod2().ChResult(), 0);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, bpMod2ConnState), 1u);
}

TEST_F(OpenModem, UnknownNumbersAreGlobalErrors) {
    mod2().ChSetBinParam(kMod2, 300, 1);
    EXPECT_EQ(mod2().ChResult(), kMod2 | kGlobalError);
    EXPECT_EQ(mod2().ChGetBinParam(kMod2, 300), 0u);
    EXPECT_EQ(mod2().ChResult(), kMod2 | kGlobalError);
    mod2().ChSetBinParam(kMod2, kMod2AtSendRead, 0);  // no job record given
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
    // The wait is bounded in time, 30 s, and every poll meanwhile returns.
    tChnResult code = 0;
    int ticks = 0;
    PollUntil([&] { return code != 0; },
              [&] {
                  tTimer::TickAll();
                  mod2->ChState();
                  code = mod2->ChResult();
                  ++ticks;
              },
              tBound::Steps(1000));
    EXPECT_EQ(ticks, 546);  // the first step at or past 30 000 ms
    EXPECT_EQ(code, kMod2 | kOpenError);
    EXPECT_EQ(mod2->ChResultStr(kMod2 | kOpenError), "Open Error");
    EXPECT_EQ(mod2->ChState(), 0);
    EXPECT_EQ(mod2->ChReady(), 0);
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

}  // namespace
}  // namespace wirelab
