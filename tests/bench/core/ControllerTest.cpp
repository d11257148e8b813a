// The controller's stack building, step machine, texts and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "channels/core/ChnVirt.h"
#include "tests/bench/core/BenchFixture.h"

namespace wirelab::test {
namespace {

std::vector<std::string> LayerTypes(const TChnVirt* top) {
    std::vector<std::string> types;
    for (const TChnVirt* layer = top; layer != nullptr; layer = layer->Next())
        types.push_back(layer->TypeName());
    return types;
}

// --- every layer choice of the selectors -------------------------------------------------

struct LayerChoiceCase {
    std::uint8_t hierarchy;
    std::vector<std::string> types;  // top first
    std::string paramStr;            // channel A, default texts
};

const std::string kChn = "NAM=CHN";
const std::string kPrt = "NAM=PRT NOD=1 DNO=2 LSB=1000";
const std::string kLecom = "NAM=LECOM NOD=1 DNO=2 SCD=ON LSB=1000 MAS=MASTER";
const std::string kMod2 =
    "NAM=MOD2 MAS=MASTER I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 DES=500 DIL=500 "
    "DIH=500 DHL=500 "
    "DHH=500 QD1=35000";
const std::string kMBox = "NAM=MBOX";
const std::string kCom = "NAM=COM COM=1 BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
const std::string kNet =
    "NAM=NET HOST='127.0.0.1' PORT=2217 MODE=RFC2217 BD=9600 BIT=8 PAR=N STO=1 LRB=1000";

std::vector<LayerChoiceCase> EveryLayerChoice() {
    struct Field {
        std::uint8_t bits;
        const char* type;  // nullptr: no layer
        const std::string* text;
    };
    const Field chns[] = {{0x00, nullptr, nullptr}, {0x80, "CHN", &kChn}};
    const Field protocols[] = {
        {0x00, nullptr, nullptr}, {0x10, "PRT", &kPrt}, {0x20, "LECOM", &kLecom}};
    const Field middles[] = {{0x00, nullptr, nullptr}, {0x04, "MOD2", &kMod2}};
    const Field hardwares[] = {{0x00, "COM", &kCom}, {0x01, "MBOX", &kMBox}, {0x02, "NET", &kNet}};
    std::vector<LayerChoiceCase> cases;
    for (const Field& c : chns)
        for (const Field& p : protocols)
            for (const Field& m : middles)
                for (const Field& h : hardwares) {
                    LayerChoiceCase row{
                        static_cast<std::uint8_t>(c.bits | p.bits | m.bits | h.bits), {}, {}};
                    for (const Field* field : {&c, &p, &m, &h}) {
                        if (field->type == nullptr) continue;
                        row.types.push_back(field->type);
                        row.paramStr += (row.paramStr.empty() ? "" : " ") + *field->text;
                    }
                    cases.push_back(row);
                }
    return cases;
}

void PrintTo(const LayerChoiceCase& row, std::ostream* out) {
    *out << "hierarchy " << int{row.hierarchy};
}

struct LayerChoice : BenchFixture, ::testing::WithParamInterface<LayerChoiceCase> {};

TEST_P(LayerChoice, InitChnBuildsTheChosenLayersFromTheJoinedTexts) {
    Create(GetParam().hierarchy);
    EXPECT_EQ(a->ChannelParamStr(), GetParam().paramStr);
    a->InitChn();
    EXPECT_EQ(a->ParamStr(), GetParam().paramStr);
    EXPECT_EQ(LayerTypes(a->TopChn()), GetParam().types);
}

INSTANTIATE_TEST_SUITE_P(Selectors, LayerChoice, ::testing::ValuesIn(EveryLayerChoice()),
                         [](const ::testing::TestParamInfo<LayerChoiceCase>& info) {
                             char name[8];
                             std::snprintf(name, sizeof name, "x%02X", info.param.hierarchy);
                             return std::string(name);
                         });

TEST_F(BenchFixture, Choice0PutsAOnPort1AndBOnPort2) {
    Create(0x00);
    InitBoth();
    std::string textA, textB;
    a->TopChn()->ChGetParam("", textA);
    b->TopChn()->ChGetParam("", textB);
    EXPECT_EQ(textA.rfind("NAM=COM COM=1 ", 0), 0u) << textA;
    EXPECT_EQ(textB.rfind("NAM=COM COM=2 ", 0), 0u) << textB;
}

// Two ports of one server, as COM1 and COM2 of one machine; the texts come
// back from the layers as they were written.
TEST_F(BenchFixture, Choice2PutsAAndBOnTwoPortsOfAServerOnThisMachine) {
    Create(0x02);
    EXPECT_EQ(va.hw.text, kNet);
    EXPECT_EQ(vb.hw.text,
              "NAM=NET HOST='127.0.0.1' PORT=2218 MODE=RFC2217 BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    InitBoth();
    std::string textA, textB;
    a->TopChn()->ChGetParam("", textA);
    b->TopChn()->ChGetParam("", textB);
    const std::string rest =
        " MODE=RFC2217 BD=9600 BIT=8 PAR=N STO=1 LRB=1000 DTR=OFF RTS=ON CTO=5000";
    EXPECT_EQ(textA, "NAM=NET HOST='127.0.0.1' PORT=2217" + rest);
    EXPECT_EQ(textB, "NAM=NET HOST='127.0.0.1' PORT=2218" + rest);
}

// --- the parameter text ------------------------------------------------------------------

struct JoinCase {
    const char* chn;
    const char* prt;
    const char* mid;
    const char* hw;
    const char* joined;
};

class ParamJoin : public BenchFixture, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(ParamJoin, EmptyEditsAddNoBlanks) {
    Create(0x00);
    va.chn.text = GetParam().chn;
    va.prt.text = GetParam().prt;
    va.mid.text = GetParam().mid;
    va.hw.text = GetParam().hw;
    EXPECT_EQ(a->ChannelParamStr(), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(Edits, ParamJoin,
                         ::testing::Values(JoinCase{"C", "P", "M", "H", "C P M H"},  //
                                           JoinCase{"", "", "", "H", "H"},           //
                                           JoinCase{"C", "", "", "H", "C H"},        //
                                           JoinCase{"", "P", "", "H", "P H"},        //
                                           JoinCase{"C", "", "M", "", "C M"},        //
                                           JoinCase{"", "P", "", "", "P"},           //
                                           JoinCase{"", "", "", "", ""}));

TEST_F(BenchFixture, ChannelParamStrWithoutEditsIsEmpty) {
    ChnHierarchy = 0x01;
    tChannel bare('A', {});
    EXPECT_EQ(bare.ChannelParamStr(), "");
}

TEST_F(BenchFixture, LoadParChnFillsTheEditsOfTheChosenLayers) {
    Create(0x00);
    EXPECT_EQ(va.hw.text, kCom);
    EXPECT_EQ(vb.hw.text, "NAM=COM COM=2 BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    EXPECT_EQ(va.chn.text + va.prt.text + va.mid.text, "");

    ChnHierarchy = 0xA5;
    a->LoadParChn();
    b->LoadParChn();
    EXPECT_EQ(va.chn.text, kChn);
    EXPECT_EQ(va.prt.text, kLecom);
    EXPECT_EQ(va.mid.text, kMod2);
    EXPECT_EQ(va.hw.text, kMBox);
    EXPECT_EQ(vb.prt.text, "NAM=LECOM NOD=2 DNO=1 SCD=ON LSB=1000 MAS=SLAVE");
    EXPECT_EQ(vb.mid.text.substr(0, 21), "NAM=MOD2 MAS=SLAVE  I");

    ChnHierarchy = 0x7B;  // protocol 7, middle 2, hardware 3 name no layer
    a->LoadParChn();
    EXPECT_EQ(va.chn.text, "");
    EXPECT_EQ(va.prt.text, "Unknown Prt layer");
    EXPECT_EQ(va.mid.text, "Unknown Mid layer");
    EXPECT_EQ(va.hw.text, "Unknown HW layer");
}

TEST_F(BenchFixture, SaveParChnKeepsEachLayersTextAcrossChoices) {
    Create(0x11);
    va.prt.text = "NAM=PRT NOD=5";
    va.hw.text = "NAM=MBOX LRB=10";
    va.chn.text = "ignored: Chn is not chosen";
    a->SaveParChn();
    ChnHierarchy = 0x20;
    a->LoadParChn();
    EXPECT_EQ(va.prt.text, kLecom);
    EXPECT_EQ(va.hw.text, kCom);
    va.prt.text = "NAM=LECOM NOD=9";
    a->SaveParChn();
    ChnHierarchy = 0x91;
    a->LoadParChn();
    EXPECT_EQ(va.prt.text, "NAM=PRT NOD=5");
    EXPECT_EQ(va.hw.text, "NAM=MBOX LRB=10");
    EXPECT_EQ(va.chn.text, kChn);
    ChnHierarchy = 0x20;
    a->LoadParChn();
    EXPECT_EQ(va.prt.text, "NAM=LECOM NOD=9");

    // As the main window switches: the edits are saved under the old choice.
    const auto choose = [this](std::uint8_t value) {
        a->SaveParChn();
        ChnHierarchy = value;
        a->LoadParChn();
    };
    va.hw.text = "NAM=COM DEV='/dev/ttyUSB0'";
    choose(0x22);
    EXPECT_EQ(va.hw.text, kNet);
    va.hw.text = "NAM=NET HOST='lab-pc' PORT=4001 MODE=RAW";
    choose(0x20);
    EXPECT_EQ(va.hw.text, "NAM=COM DEV='/dev/ttyUSB0'");
    choose(0x02);
    EXPECT_EQ(va.hw.text, "NAM=NET HOST='lab-pc' PORT=4001 MODE=RAW");
    EXPECT_EQ(va.prt.text, "");
}

// --- reaching connected over the simulated line -------------------------------------

class SimComConnect : public BenchFixture, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_F(BenchFixture, LayerTextsOfEveryChoiceGoToAndComeFromAController) {
    Create(0x11);  // ChnPrt, SimCom
    va.prt.text = "NAM=PRT NOD=5";
    tLayerTexts expected = DefaultLayerTexts('A');
    expected.Prt = "NAM=PRT NOD=5";
    EXPECT_TRUE(a->LayerTexts() == expected);  // the edit, without SaveParChn

    tLayerTexts texts = DefaultLayerTexts('A');
    texts.Lecom = "NAM=LECOM NOD=9";
    texts.MBox = "NAM=MBOX LRB=10";
    texts.Com = "NAM=COM COM=3";
    a->SetLayerTexts(texts);
    EXPECT_EQ(va.prt.text, kPrt);
    EXPECT_EQ(va.hw.text, "NAM=MBOX LRB=10");
    ChnHierarchy = 0x20;  // ChnLecom, ChnCom
    a->LoadParChn();
    EXPECT_EQ(va.prt.text, "NAM=LECOM NOD=9");
    EXPECT_EQ(va.hw.text, "NAM=COM COM=3");
    EXPECT_TRUE(a->LayerTexts() == texts);
}

TEST_P(SimComConnect, InitChnInCsNotInitedReachesConnected) {
    Create(GetParam());
    InitBoth();
    EXPECT_EQ(a->State(), tChannelState::csOpening);
    EXPECT_EQ(va.init.caption, "Done Channel A");
    ASSERT_TRUE(BothConnected());
    for (FakeChannelViews* views : {&va, &vb}) {
        EXPECT_EQ(views->label.text, "Channel is Connected");
        EXPECT_EQ(views->label.color, tStateColor::Green);
        EXPECT_TRUE(views->send.enabled);
        EXPECT_TRUE(views->list.lines.empty());
        EXPECT_EQ(views->bar.position, 0);
    }
    EXPECT_EQ(va.init.caption, "Init Channel A");
    EXPECT_EQ(vb.init.caption, "Init Channel B");
    EXPECT_EQ(va.label.history, (std::vector<std::string>{"Channel is Closed", "Openning Channel",
                                                          "Channel is Opened", "Connecting Channel",
                                                          "Channel is Connected"}));
}

INSTANTIATE_TEST_SUITE_P(Protocols, SimComConnect,
                         ::testing::Values(0x01, 0x11, 0x21, 0x81, 0x91, 0xA1));

TEST_F(BenchFixture, InitChnInCsConnectedRebuildsWithoutASecondPress) {
    Create(0x11);
    InitBoth();
    ASSERT_TRUE(BothConnected());
    va.label.history.clear();
    a->InitChn();
    EXPECT_EQ(a->State(), tChannelState::csDisConnecting);
    EXPECT_FALSE(va.send.enabled);
    ASSERT_TRUE(BothConnected());
    EXPECT_EQ(va.label.history, (std::vector<std::string>{
                                    "DisConnecting Channel", "Channel is Open", "Closing Channel",
                                    "Channel is Closed", "Channel not Inited", "Channel is Closed",
                                    "Openning Channel", "Channel is Opened", "Connecting Channel",
                                    "Channel is Connected"}));
}

TEST_F(BenchFixture, InitChnInCsOpeningFinishesAndRebuilds) {
    Create(0x01);
    a->InitChn();
    ASSERT_EQ(a->State(), tChannelState::csOpening);
    a->InitChn();
    EXPECT_EQ(a->State(), tChannelState::csClosing);
    EXPECT_EQ(a->Goal(), tChannelGoal::cgConnected);
    EXPECT_TRUE(TickUntil([this] { return a->State() == tChannelState::csConnected; }));
}

// The init button of a channel on its way finishes it instead.
TEST_F(BenchFixture, DoneChnInCsConnectingEndsNotInited) {
    Create(0x11);
    a->InitChn();
    a->MakeChn();
    ASSERT_EQ(a->State(), tChannelState::csConnecting);
    ASSERT_FALSE(a->ChannelInStabilState());
    a->DoneChn();
    EXPECT_TRUE(TickUntil([this] { return a->State() == tChannelState::csNotInited; }));
    EXPECT_EQ(a->TopChn(), nullptr);
    EXPECT_EQ(va.label.text, "Channel not Inited");
    EXPECT_EQ(va.label.color, tStateColor::Red);
    EXPECT_EQ(va.init.caption, "Init Channel A");
    EXPECT_FALSE(va.send.enabled);
}

TEST_F(BenchFixture, DoneChnInCsConnectedFinishesThroughDisconnectAndClose) {
    Create(0x01);
    InitBoth();
    ASSERT_TRUE(BothConnected());
    va.label.history.clear();
    a->DoneChn();
    EXPECT_TRUE(TickUntil([this] { return a->State() == tChannelState::csNotInited; }));
    EXPECT_EQ(va.label.history, (std::vector<std::string>{
                                    "DisConnecting Channel", "Channel is Open", "Closing Channel",
                                    "Channel is Closed", "Channel not Inited"}));
    EXPECT_EQ(b->State(), tChannelState::csConnected);
}

TEST_F(BenchFixture, ChannelInStabilStateIsTrueOnlyAtRest) {
    Create(0x01);
    EXPECT_TRUE(a->ChannelInStabilState());  // csNotInited
    a->InitChn();
    EXPECT_FALSE(a->ChannelInStabilState());  // csOpening
    a->MakeChn();
    EXPECT_FALSE(a->ChannelInStabilState());  // csConnecting
    a->MakeChn();
    EXPECT_TRUE(a->ChannelInStabilState());  // csConnected
    a->DoneChn();
    EXPECT_FALSE(a->ChannelInStabilState());  // csDisConnecting
}

TEST_F(BenchFixture, ABadParameterTextLeavesTheStackUnopened) {
    Create(0x11);
    va.prt.text = "NAM=PRT NOD=X";
    a->InitChn();
    EXPECT_EQ(a->State(), tChannelState::csNotInited);
    ASSERT_NE(a->TopChn(), nullptr);
    EXPECT_EQ(va.label.text, "Channel is Closed");
    ASSERT_EQ(va.list.lines.size(), 1u);
    EXPECT_EQ(va.list.lines[0].rfind("ChSetParam Error in PRT ", 0), 0u) << va.list.lines[0];
    va.prt.text = kPrt;
    a->InitChn();  // discards the unopened stack and builds again
    EXPECT_EQ(a->State(), tChannelState::csOpening);
}

TEST_F(BenchFixture, ChannelsAreIndexedByLetter) {
    Channels['A'] = std::make_unique<tChannel>('A', tChannelViews{});
    EXPECT_EQ(Channels['A']->Letter(), 'A');
    EXPECT_EQ(Channels['B'], nullptr);
    EXPECT_THROW(Channels['C'], std::out_of_range);
    EXPECT_THROW(tChannel('C', tChannelViews{}), std::invalid_argument);
    Channels['A'].reset();
}

// --- the list and the activity bar ------------------------------------------------------

TEST_F(BenchFixture, AddLineScrollsTheNewestLineIntoView) {
    Create(0x11);
    va.list.clientHeight = 100;  // 7.69 lines of 13
    va.prt.text = "NAM=PRT NOD=X";
    for (int i = 0; i < 7; ++i) a->InitChn();  // one error line each
    EXPECT_EQ(va.list.topIndex, 0);
    a->InitChn();
    EXPECT_EQ(va.list.topIndex, 1);  // round(8 - 7.69) + 1
    a->InitChn();
    a->InitChn();
    EXPECT_EQ(va.list.topIndex, 3);  // round(10 - 7.69) + 1
}

TEST_F(BenchFixture, TheActivityBarSweepsBetweenItsEnds) {
    Create(0x01);
    va.bar.position = 249;
    a->InitChn();  // reset, then one step for the build and one for the open
    EXPECT_EQ(va.bar.position, 2);
    va.bar.position = 249;
    a->MakeChn();  // opening: up to the maximum and turn; the connect step goes down
    EXPECT_EQ(va.bar.position, 249);
    EXPECT_EQ(va.bar.step, -1);
    a->MakeChn();  // connected: back to the start, moving up again
    EXPECT_EQ(va.bar.position, 0);
    EXPECT_EQ(va.bar.step, 1);
}

}  // namespace
}  // namespace wirelab::test
