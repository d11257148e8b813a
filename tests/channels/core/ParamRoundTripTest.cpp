// What ChGetParam renders can be applied again: to a fresh layer of the same
// type it gives result 0 and the same rendering, for every registered type,
// fresh and configured, and for the modem and SMS layers in every group. A
// setting that is not made renders as 0 and reads back as not made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Codes.h"
#include "tests/support/SimLine.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

// Layers of a type named by the test's row, and their parameter texts, over a
// simulated line: in a text, <MBOX> stands for a bottom layer over two live
// mailboxes and <RMB> for one live mailbox handle.
class LayerTexts : public RegistryFixture {
protected:
    std::string Expand(std::string text) const {
        Replace(text, "<MBOX>", line.Params('A', 64));
        Replace(text, "<RMB>", std::to_string(line.toA.Handle()));
        return text;
    }

    static void Replace(std::string& text, const std::string& mark, const std::string& by) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), by);
    }

    static std::string Render(TChnVirt& layer, const std::string& selector = "") {
        std::string text;
        layer.ChGetParam(selector, text);
        EXPECT_EQ(layer.ChResult(), 0) << selector;
        return text;
    }

    static ChnPtr Fresh(const char* type) {
        ChnPtr layer(ChnCollection->CreateByName(type));
        EXPECT_NE(layer, nullptr) << type;
        return layer;
    }

    test::SimLine line;
};

struct RoundTripCase {
    const char* what;
    const char* type;
    std::string config;  // applied to a new layer of the type before it is rendered
    // The modem and SMS layers render their keys in groups chosen by the
    // selector; a group other than the first names no layer, so it is applied
    // to that layer alone, never through a stack.
    bool groups = false;
};

class ParamRoundTrip : public LayerTexts, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    ChnPtr Fresh() const { return LayerTexts::Fresh(GetParam().type); }
    std::string Config() const { return Expand(GetParam().config); }
};

TEST_P(ParamRoundTrip, RenderingAppliedToAFreshLayerGives0AndTheSameRendering) {
    ChnPtr layer = Fresh();
    ASSERT_NE(layer, nullptr);
    layer->ChSetParam(Config());
    ASSERT_EQ(layer->ChResult(), 0) << Config();
    const std::vector<std::string> selectors =
        GetParam().groups ? std::vector<std::string>{"", "2", "3"} : std::vector<std::string>{""};
    for (const std::string& selector : selectors) {
        const std::string rendered = Render(*layer, selector);
        ChnPtr fresh = Fresh();
        ASSERT_NE(fresh, nullptr);
        fresh->ChSetParam(rendered);
        EXPECT_EQ(fresh->ChResult(), 0) << "selector '" << selector << "': " << rendered;
        EXPECT_EQ(Render(*fresh, selector), rendered) << "selector '" << selector << "'";
        // Given again to the layer it came from, it changes nothing.
        layer->ChSetParam(rendered);
        EXPECT_EQ(layer->ChResult(), 0) << rendered;
        EXPECT_EQ(Render(*layer, selector), rendered);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, ParamRoundTrip,
    ::testing::Values(
        RoundTripCase{"VirtFresh", "VIRT", ""},
        RoundTripCase{"VirtOverAStack", "VIRT", "TYP=CHN NAM=PRT LSB=100 NOD=1 DNO=2 <MBOX>"},
        RoundTripCase{"PrtFresh", "PRT", ""}, RoundTripCase{"PrtNodesOnly", "PRT", "NOD=3 DNO=4"},
        RoundTripCase{"PrtOverMBox", "PRT", "LSB=200 NOD=3 DNO=4 <MBOX>"},
        RoundTripCase{"PrtOverCom", "PRT", "LSB=17 NAM=COM COM=2 BD=19200"},
        RoundTripCase{"ComFresh", "COM", ""},
        RoundTripCase{"ComEveryKey", "COM",
                      "COM=2 IRQ=3 BD=19200 BIT=7 PAR=E STO=2 LRB=100 RS1=5 RS2=7 REC=OFF "
                      "DTR=ON RTS=OFF DEV='/dev/it''s'"},
        RoundTripCase{"ComByAddress", "COM", "ADD=$1234 LRB=0"},
        RoundTripCase{"ChnFresh", "CHN", ""},
        RoundTripCase{"ChnOverLecom", "CHN",
                      "NAM=LECOM MAS=SLAVE LSB=64 NOD=7 DNO=8 SCD=OFF <MBOX>"},
        // The bench's default SimCom stack before it hands over the mailboxes.
        RoundTripCase{"ChnBenchDefault", "CHN", "NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=MBOX"},
        RoundTripCase{"LecomFresh", "LECOM", ""},
        RoundTripCase{"LecomOverMBox", "LECOM", "MAS=SLAVE LSB=100 NOD=5 DNO=6 SCD=ON <MBOX>"},
        RoundTripCase{"LecomOverModem", "LECOM", "LSB=100 NAM=MOD2 MAS=MASTER REP=2 NAM=COM COM=1"},
        RoundTripCase{"MBoxFresh", "MBOX", ""}, RoundTripCase{"MBoxBoth", "MBOX", "<MBOX>"},
        RoundTripCase{"MBoxReceiveOnly", "MBOX", "RMB=<RMB> LRB=10"},
        RoundTripCase{"Mod2Fresh", "MOD2", "", true},
        RoundTripCase{"Mod2EveryGroup", "MOD2",
                      "MAS=MASTER HWI=OFF HWH=OFF REP=3 SFC=CTS I1S='AT&F' I2S='ATE0 V1' I3S='' "
                      "PNS='ATDT' PNN='0123' OKS='OK' COS='CONNECT' DBU=100 QD1=35000 QD3=7",
                      true},
        RoundTripCase{"SmsFresh", "SMS", "", true},
        RoundTripCase{"SmsEveryGroup", "SMS",
                      "SCN='4917' TXT=ON RRM=ON SFC=DSR I1S='ATE0' I3S='' DBP=100 QSS=7", true},
        RoundTripCase{"SmsLongMessages", "SMS", "LNG=ON QLP=60000", true},
        RoundTripCase{"NetFresh", "NET", ""},
        RoundTripCase{"NetEveryKey", "NET",
                      "HOST='lab''s-pc' PORT=2217 MODE=RAW BD=115200 BIT=7 PAR=E STO=2 DTR=ON "
                      "RTS=OFF LRB=100 CTO=10000"},
        RoundTripCase{"PrtOverNet", "PRT", "LSB=17 NAM=NET HOST='::1' PORT=2217"}),
    [](const auto& info) { return std::string(info.param.what); });

// A layer given 0 for a setting it renders as 0 when not made behaves as one
// that never had it: without a mailbox it does not connect, without a send
// buffer it sends nothing, without a layer buffer it takes nothing in.
enum class Probe { Connect, Send, Receive };

struct ZeroCase {
    const char* what;
    const char* type;
    const char* config;  // a working layer, before the 0 is given
    const char* zero;
    Probe probe;
    tChnResult code;
};

class ZeroMeansNotSet : public LayerTexts, public ::testing::WithParamInterface<ZeroCase> {
protected:
    void GiveZero(TChnVirt& layer) {
        layer.ChSetParam(GetParam().zero);
        EXPECT_EQ(layer.ChResult(), 0);
        const std::string rendered = Render(layer);
        EXPECT_NE(rendered.find(std::string(" ") + GetParam().zero), std::string::npos) << rendered;
    }

    // Sends a whole zeroed record (length 0: the LECOM convention; an empty
    // frame for PRT), or takes in one waiting byte; gives the result code.
    tChnResult Exercise(TChnVirt& layer) {
        if (GetParam().probe == Probe::Send) {
            const std::uint8_t record[32] = {};
            const std::uint16_t before = line.toB.DataCount();
            layer.ChSend(record, 0);
            const tChnResult code = layer.ChSendResult();
            EXPECT_EQ(line.toB.DataCount() > before, code == 0);
            return code;
        }
        line.toA.Put('x');
        std::uint16_t length = 9;
        layer.ChReceive(length);
        const tChnResult code = layer.ChReceiveResult();
        EXPECT_EQ(length, code == 0 ? 1 : 0);
        return code;
    }
};

TEST_P(ZeroMeansNotSet, IsAppliedRenderedAndActsAsNeverSet) {
    const ZeroCase& c = GetParam();
    ChnPtr layer = Fresh(c.type);
    ASSERT_NE(layer, nullptr);
    layer->ChSetParam(Expand(c.config));
    ASSERT_EQ(layer->ChResult(), 0);
    if (c.probe == Probe::Connect) {
        GiveZero(*layer);
        layer->ChOpen();
        layer->ChConnect();
        EXPECT_EQ(layer->ChResult(), c.code);
        EXPECT_EQ(layer->ChState(), kStateOpen);
        return;
    }
    layer->ChOpen();
    layer->ChConnect();
    ASSERT_EQ(layer->ChState(), kStateConnected);
    EXPECT_EQ(Exercise(*layer), 0);  // the setting works before it is taken away
    GiveZero(*layer);
    EXPECT_EQ(Exercise(*layer), c.code);
}

INSTANTIATE_TEST_SUITE_P(RenderedZeros, ZeroMeansNotSet,
                         ::testing::Values(ZeroCase{"MBoxReceiveMailbox", "MBOX", "<MBOX>", "RMB=0",
                                                    Probe::Connect, kMBox | kConnectError},
                                           ZeroCase{"MBoxSendMailbox", "MBOX", "<MBOX>", "SMB=0",
                                                    Probe::Connect, kMBox | kConnectError},
                                           ZeroCase{"MBoxLayerBuffer", "MBOX", "<MBOX>", "LRB=0",
                                                    Probe::Receive, kMBox | kGlobalError},
                                           ZeroCase{"PrtSendBuffer", "PRT", "LSB=100 <MBOX>",
                                                    "LSB=0", Probe::Send, kPrt | kGlobalError},
                                           ZeroCase{"LecomSendBuffer", "LECOM", "LSB=100 <MBOX>",
                                                    "LSB=0", Probe::Send, kLecom | kGlobalError}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace wirelab
