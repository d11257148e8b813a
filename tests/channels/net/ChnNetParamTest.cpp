// Keys, their rendering, the result texts and the operations before a
// connection of the network port layer.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/Codes.h"
#include "tests/support/NetFixture.h"

namespace wirelab {
namespace {

struct NetParams : RegistryFixture {
    NetPtr net;

    void SetUp() override {
        RegistryFixture::SetUp();
        net = MakeLayer<tChnNet>();
    }
    void TearDown() override {
        net.reset();
        RegistryFixture::TearDown();
    }

    static std::string Render(tChnNet& layer) {
        std::string text;
        layer.ChGetParam("", text);
        return text;
    }
};

TEST_F(NetParams, IsRegisteredNinthAsNET) {
    EXPECT_EQ(ChnCollection->ClassNumOfName("NET"), kNet);
    EXPECT_EQ(net->ClassNumber(), kNet);
    EXPECT_EQ(net->TypeName(), "NET");
    ChnPtr made(ChnCollection->CreateByName("NET"));
    EXPECT_NE(dynamic_cast<tChnNet*>(made.get()), nullptr);
}

TEST_F(NetParams, ANewLayerRendersTheSerialPortsDefaults) {
    EXPECT_EQ(Render(*net),
              "NAM=NET PORT=0 MODE=RFC2217 BD=9600 BIT=8 PAR=O STO=1 LRB=0 DTR=OFF RTS=ON "
              "CTO=5000");
}

struct tRenderCase {
    const char* keys;
    const char* rendered;
};

std::ostream& operator<<(std::ostream& out, const tRenderCase& c) {
    return out << c.keys;
}

class NetRendering : public NetParams, public ::testing::WithParamInterface<tRenderCase> {};

// What is rendered can be applied to a new layer and renders the same again.
TEST_P(NetRendering, ShowsWhatWasSetAndReadsBackTheSame) {
    net->ChSetParam(GetParam().keys);
    ASSERT_EQ(net->ChResult(), 0);
    const std::string rendered = Render(*net);
    EXPECT_EQ(rendered, GetParam().rendered);

    NetPtr copy = MakeLayer<tChnNet>();
    copy->ChSetParam(rendered);
    ASSERT_EQ(copy->ChResult(), 0);
    EXPECT_EQ(Render(*copy), rendered);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NetRendering,
    ::testing::Values(
        tRenderCase{"HOST='ts1.lab.example' PORT=2217 BD=115200 BIT=7 PAR=E STO=2",
                    "NAM=NET HOST='ts1.lab.example' PORT=2217 MODE=RFC2217 BD=115200 BIT=7 "
                    "PAR=E STO=2 LRB=0 DTR=OFF RTS=ON CTO=5000"},
        tRenderCase{"host='::1' port=4001 mode=raw par=none lrb=1000 dtr=on rts=off cto=250",
                    "NAM=NET HOST='::1' PORT=4001 MODE=RAW BD=9600 BIT=8 PAR=N STO=1 LRB=1000 "
                    "DTR=ON RTS=OFF CTO=250"},
        tRenderCase{"HOST='[fe80::1%eth0]' PORT=65535 BD=1 BIT=5 CTO=600000",
                    "NAM=NET HOST='[fe80::1%eth0]' PORT=65535 MODE=RFC2217 BD=1 BIT=5 PAR=O STO=1 "
                    "LRB=0 DTR=OFF RTS=ON CTO=600000"},
        // A quote inside the name is doubled, as the tokenizer reads it back.
        tRenderCase{"HOST='it''s' PORT=1 BD=300000 LRB=32767",
                    "NAM=NET HOST='it''s' PORT=1 MODE=RFC2217 BD=300000 BIT=8 PAR=O STO=1 "
                    "LRB=32767 DTR=OFF RTS=ON CTO=5000"}));

class NetBadValue : public NetParams, public ::testing::WithParamInterface<const char*> {};

TEST_P(NetBadValue, IsRefusedAndTheOldSettingStays) {
    const std::string before = Render(*net);
    net->ChSetParam(GetParam());
    EXPECT_EQ(net->ChResult(), kNet | kParamStringError);
    EXPECT_EQ(Render(*net), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, NetBadValue,
                         ::testing::Values("HOST=''", "HOST=unquoted", "PORT=65536", "PORT=-1",
                                           "PORT=x", "MODE=TELNET", "MODE=", "BD=0", "BD=300001",
                                           "BIT=4", "BIT=9", "PAR=X", "STO=0", "STO=3", "LRB=32768",
                                           "DTR=1", "RTS=YES", "CTO=0", "CTO=600001", "COM=1",
                                           "DEV='/dev/ttyS0'"));

TEST_F(NetParams, ResultTextsOfItsOwnCodesAndOfLineErrors) {
    const std::pair<tChnResult, const char*> texts[] = {
        {kNet | tChnNet::kClosedByPeer, "Connection closed by peer"},
        {kNet | tChnNet::kRefused, "Connection refused"},
        {kNet | tChnNet::kConnectTimeOut, "Connect time-out"},
        {kNet | tChnNet::kHostNotFound, "Host not found"},
        {kNet | tChnNet::kUnreachable, "Host unreachable"},
        {kNet | tChnNet::kSettingRefused, "Line setting refused by server"},
        {kNet | tChnNet::kOptionRefused, "Telnet option refused by server"},
        {kNet | tChnNet::kTelnetError, "Telnet protocol error"},
        {kNet | kConnectError, "Connect Error"},
        {kNet | kLineOverrun | kLineParity, "OverRun Parity Error "},
        {kNet | kLineOverflow, ""},
        {kNet | 0x30, ""},
        {kCom | kNotConnect, "Unknown Error for this Channel $03E2"},
    };
    for (const auto& [code, text] : texts) {
        EXPECT_EQ(net->ChResultStr(code), text) << std::hex << code;
        EXPECT_LE(net->ChResultStr(code).size(), 40u);
    }
}

TEST_F(NetParams, OperationsBeforeAConnectionAnswerAsTheSerialPorts) {
    net->ChConnect();
    EXPECT_EQ(net->ChResult(), kNet | kNotOpen);
    net->ChOpen();
    net->ChOpen();
    EXPECT_EQ(net->ChResult(), kNet | kNotClose);
    EXPECT_EQ(net->ChState(), 1);

    net->ChSend("x", 1);
    EXPECT_EQ(net->ChSendResult(), kNet | kNotConnect);
    EXPECT_EQ(net->ChSendReady(), 1);
    EXPECT_EQ(net->ChReceiveReady(), 1);
    EXPECT_EQ(net->ChReceiveChar(), 0);
    EXPECT_EQ(net->ChReceiveResult(), kNet | kNotConnect);
    net->ChSendFlush();
    EXPECT_EQ(net->ChSendResult(), kNet | kNotConnect);
    net->ChReceiveFlush();
    EXPECT_EQ(net->ChReceiveResult(), kNet | kNotConnect);
    EXPECT_EQ(net->ChGetBinParam(kNet, bpModemLines), 0u);
    EXPECT_EQ(net->ChResult(), kNet | kGlobalError);
    net->ChSetBinParam(kNet, bpDTR, 1);
    EXPECT_EQ(net->ChResult(), kNet | kGlobalError);
    // Another class without a layer below.
    net->ChSetBinParam(kCom, bpDTR, 1);
    EXPECT_EQ(net->ChResult(), kNet | kNextNotExists);

    net->ChClose();
    EXPECT_EQ(net->ChResult(), 0);
    EXPECT_EQ(net->ChState(), 0);
}

TEST_F(NetParams, AConnectWithoutHostOrPortIsAConnectError) {
    const std::pair<const char*, const char*> cases[] = {
        {"PORT=2217", "no host given"},
        {"HOST='127.0.0.1' PORT=0", "no port given"},
    };
    for (const auto& [keys, detail] : cases) {
        NetPtr layer = MakeLayer<tChnNet>();
        layer->ChSetParam(keys);
        layer->ChOpen();
        layer->ChConnect();
        EXPECT_EQ(layer->ChResult(), kNet | kConnectError) << keys;
        EXPECT_EQ(layer->ChErrorDetail(), detail);
        EXPECT_EQ(layer->ChState(), 1);
    }
}

}  // namespace
}  // namespace wirelab
