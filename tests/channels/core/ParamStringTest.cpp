#include <gtest/gtest.h>

#include <random>
#include <string>

#include "channels/core/Chn.h"
#include "channels/core/Tokenizer.h"
#include "tests/support/Codes.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using ParamString = RegistryFixture;

std::string Render(TChnVirt& layer) {
    std::string text;
    layer.ChGetParam("", text);
    return text;
}

TEST_F(ParamString, OneStringBuildsAStackByNameAndReconfiguresIt) {
    tChn top;
    top.ChSetParam(
        "NAM=CHN NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=COM COM=1 BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    ASSERT_EQ(top.ChResult(), 0);
    ASSERT_EQ(top.ChGetNumChn(), 3);
    TChnVirt* prt = top.Next();
    TChnVirt* com = prt->Next();
    EXPECT_EQ(prt->TypeName(), "PRT");
    EXPECT_EQ(com->TypeName(), "COM");
    EXPECT_EQ(Render(top),
              "NAM=CHN NAM=PRT LSB=1000 NOD=1 DNO=2 NAM=COM COM=1 IRQ=4 BD=9600 BIT=8 PAR=N STO=1 "
              "LRB=1000 RS1=0 RS2=0 REC=ON DTR=OFF RTS=ON");
    // The same string form changes the built layers without making new ones.
    top.ChSetParam(
        "NAM=CHN NAM=PRT NOD=5 DNO=6 LSB=500 NAM=COM COM=2 BD=19200 BIT=7 PAR=E STO=2 LRB=100");
    EXPECT_EQ(top.ChResult(), 0);
    EXPECT_EQ(top.Next(), prt);
    EXPECT_EQ(prt->Next(), com);
    EXPECT_EQ(Render(top),
              "NAM=CHN NAM=PRT LSB=500 NOD=5 DNO=6 NAM=COM COM=2 IRQ=4 BD=19200 BIT=7 PAR=E STO=2 "
              "LRB=100 RS1=0 RS2=0 REC=ON DTR=OFF RTS=ON");
    // The rendered text builds the same stack again.
    tChn copy;
    copy.ChSetParam(Render(top));
    EXPECT_EQ(copy.ChResult(), 0);
    EXPECT_EQ(Render(copy), Render(top));
}

TEST_F(ParamString, KeysAndNamesAreCaseBlindAndMatchedOnThreeCharacters) {
    tChn top;
    top.ChSetParam("names=chn nam=prt typ=virt");
    EXPECT_EQ(top.ChResult(), 0);
    ASSERT_EQ(top.ChGetNumChn(), 3);
    EXPECT_EQ(top.ChGetLastChn()->TypeName(), "VIRT");
}

TEST_F(ParamString, BarSendsTheRestDownGluedOrNot) {
    for (const char* text : {"NAM=CHN | NAM=PRT", "NAM=CHN|NAM=PRT", "DNA=TOP|TYP=PRT"}) {
        tChn top;
        top.ChSetParam(text);
        EXPECT_EQ(top.ChResult(), 0) << text;
        ASSERT_NE(top.Next(), nullptr) << text;
        EXPECT_EQ(top.Next()->TypeName(), "PRT") << text;
        top.ChSetParam("CNA");
    }
}

TEST_F(ParamString, NameWithoutValueOrUnknownNameEndsInNextChannelNotExists) {
    struct Case {
        const char* text;
        tChnResult result;
    } cases[] = {
        {"NAM", kChn | kNextNotExists},
        {"NAM=NOSUCH", kChn | kNextNotExists},
        {"| NOD=1", kChn | kNextNotExists},  // names no layer
        {"TYP=CHN", 0},                      // its own type: nothing
        {"TYP=VIRT", 0},                     // creates a TChnVirt below
        {"FOO=1", kChn | kParamStringError},
    };
    for (const Case& c : cases) {
        tChn top;
        top.ChSetParam(c.text);
        EXPECT_EQ(top.ChResult(), c.result) << c.text;
    }
    TChnVirt bare;
    bare.ChSetParam("TYP=VIRT");
    EXPECT_EQ(bare.ChResult(), 0);
    EXPECT_EQ(bare.Next(), nullptr);
}

TEST_F(ParamString, FirstFailingKeyStopsTheStringAndEarlierKeysStay) {
    TChnVirt layer;
    layer.ChSetParam("DNA=FIRST BAD=1 DON CNA");
    EXPECT_EQ(layer.ChResult(), kVirt | kParamStringError);
    EXPECT_EQ(layer.Name(), "FIRST");  // applied before the bad key; CNA never read
    layer.ChSetParam("CNA");
}

TEST_F(ParamString, DnaCnaNilDon) {
    TChnVirt layer;
    EXPECT_EQ(Render(layer), "NAM=VIRT");
    layer.ChSetParam("DNA=ALPHA");
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(Render(layer), "NAM=ALPHA");
    layer.ChSetParam("DNA=BETA");
    EXPECT_EQ(layer.ChResult(), kVirt | kParamStringError);  // named already
    layer.ChSetParam("CNA DNA=BETA");
    EXPECT_EQ(layer.ChResult(), 0);
    EXPECT_EQ(layer.Name(), "BETA");
    EXPECT_EQ(ChnCollection->CreateByName("ALPHA"), nullptr);
    EXPECT_EQ(ChnCollection->CreateByName("BETA"), &layer);
    layer.ChSetParam("CNA");
    EXPECT_EQ(layer.Name(), "VIRT");
    ChnPtr fresh(ChnCollection->CreateByName("VIRT"));  // the type entry stays
    EXPECT_NE(fresh.get(), &layer);

    // NIL detaches a shared layer but refuses an owned one; DON frees it.
    tChn top;
    top.ChSetParam("NAM=CHN NAM=PRT");
    top.ChSetParam("NIL");
    EXPECT_EQ(top.ChResult(), kChn | kParamStringError);
    EXPECT_NE(top.Next(), nullptr);
    top.ChSetParam("DON");
    EXPECT_EQ(top.ChResult(), 0);
    EXPECT_EQ(top.Next(), nullptr);
    top.ChSetParam("NIL DON");  // nothing below: nothing to do
    EXPECT_EQ(top.ChResult(), 0);
}

TEST_F(ParamString, TwoStacksShareANamedLayer) {
    tChn a;
    a.ChSetParam("NAM=CHN NAM=VIRT DNA=LINE");
    tChn b;
    b.ChSetParam("NAM=CHN NAM=LINE");
    ASSERT_EQ(b.ChResult(), 0);
    EXPECT_EQ(a.Next(), b.Next());
    b.ChSetParam("NIL");
    EXPECT_EQ(b.ChResult(), 0);
    EXPECT_EQ(b.Next(), nullptr);
    EXPECT_NE(a.Next(), nullptr);
}

TEST_F(ParamString, LongTextIsReadWholeNoKeyIsLost) {
    // Far past 255 characters: the last key must still be applied.
    std::string text = "NAM=CHN";
    for (int i = 0; i < 200; ++i) text += " TYP=CHN";
    text += " NAM=PRT";
    tChn top;
    top.ChSetParam(text);
    EXPECT_EQ(top.ChResult(), 0);
    ASSERT_NE(top.Next(), nullptr);
    EXPECT_EQ(top.Next()->TypeName(), "PRT");
}

// Malformed strings give a result code and never crash; they run under the
// sanitizers in the asan build.
TEST_F(ParamString, MalformedStringsYieldAResult) {
    std::vector<std::string> texts = {
        "",
        "   ",
        "=",
        "====",
        "|",
        "||||",
        "'",
        "DNA='unclosed",
        "DNA=\"unclosed",
        "{unclosed comment",
        "NAM=" + std::string(300, 'X'),
        "DNA=" + std::string(40, '9'),
        std::string(10000, 'A'),
        std::string(10000, '|'),
        std::string(10000, '\''),
    };
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    texts.push_back(everyByte);
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string noise;
        for (int n = 0; n < 1 + static_cast<int>(random() % 80); ++n)
            noise += "NAM=TYP|'= {}\"x\0\xFF"[random() % 16];
        texts.push_back(noise);
    }
    for (const std::string& text : texts) {
        tChn top;
        top.ChSetParam(text);
        const tChnResult result = top.ChResult();
        EXPECT_TRUE(result == 0 || (result & 0xFF) == kParamStringError ||
                    (result & 0xFF) == kNextNotExists)
            << std::hex << result;
        std::string rendered;
        top.ChGetParam("", rendered);
        EXPECT_EQ(rendered.rfind("NAM=", 0), 0u);
    }
}

}  // namespace
}  // namespace wirelab
