// The line keys as the form reads and writes them in a parameter text: only
// the key chosen changes, where it stands, in the first layer's part.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bench/core/LineSettings.h"
#include "channels/serial/ChnCom.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

TEST(LineKeyValue, IsReadAsTheLayerReadsIt) {
    const std::string text = "NAM=COM DEV='/dev/tty BD 1' bd = 19200 BITS=7 par=even FLO=RtsCts";
    EXPECT_EQ(LineKeyValue(text, tLineKey::Baud), "19200") << "not inside the quoted path";
    EXPECT_EQ(LineKeyValue(text, tLineKey::DataBits), "7");
    EXPECT_EQ(LineKeyValue(text, tLineKey::Parity), "EVEN");
    EXPECT_EQ(LineKeyValue(text, tLineKey::StopBits), std::nullopt);
    EXPECT_EQ(LineKeyValue(text, tLineKey::Flow), "RTSCTS");
    EXPECT_EQ(LineKeyValue("NAM=COM CNA BD=300", tLineKey::Baud), "300") << "CNA takes no value";
}

struct tEditCase {
    const char* text;
    tLineKey key;
    const char* value;
    const char* result;
};

std::ostream& operator<<(std::ostream& out, const tEditCase& c) {
    return out << c.text << " / " << LineKeyName(c.key) << "=" << c.value;
}

class WithLineKeyCase : public ::testing::TestWithParam<tEditCase> {};

TEST_P(WithLineKeyCase, ChangesOnlyThatKey) {
    EXPECT_EQ(WithLineKey(GetParam().text, GetParam().key, GetParam().value), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WithLineKeyCase,
    ::testing::Values(tEditCase{"NAM=COM COM=1 BD=9600 BIT=8 PAR=N STO=1 LRB=1000", tLineKey::Baud,
                                "115200", "NAM=COM COM=1 BD=115200 BIT=8 PAR=N STO=1 LRB=1000"},
                      tEditCase{"NAM=COM COM=1 bd = 9600  LRB=1000", tLineKey::Baud, "2400",
                                "NAM=COM COM=1 bd = 2400  LRB=1000"},
                      tEditCase{"NAM=COM COM=1 LRB=1000", tLineKey::Flow, "RTSCTS",
                                "NAM=COM COM=1 LRB=1000 FLO=RTSCTS"},
                      tEditCase{"NAM=COM DEV='/dev/a b' PARITY=ODD", tLineKey::Parity, "E",
                                "NAM=COM DEV='/dev/a b' PARITY=E"},
                      // A key of a second layer in the same text is left to it.
                      tEditCase{"NAM=NET HOST='x' PORT=1 NAM=COM BD=300", tLineKey::Baud, "9600",
                                "NAM=NET HOST='x' PORT=1 BD=9600 NAM=COM BD=300"},
                      tEditCase{"", tLineKey::StopBits, "2", " STO=2"}));

// What the form writes, the layer takes: the text still sets up the layer.
TEST(WithLineKey, GivesATextTheLayerTakes) {
    ChnStartUp();
    std::string text = "NAM=COM COM=2 BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
    for (const tLineKey key : kLineKeys) text = WithLineKey(text, key, LineKeyDefault(key));
    text = WithLineKey(text, tLineKey::Flow, "XONXOFF");
    auto com = MakeLayer<tChnCom>();
    com->ChSetParam(text);
    EXPECT_EQ(com->ChResult(), 0) << text;
    std::string rendered;
    com->ChGetParam("", rendered);
    EXPECT_NE(rendered.find("BD=9600 BIT=8 PAR=O STO=1"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("FLO=XONXOFF"), std::string::npos) << rendered;
    com.reset();
    ChnShutDown();
}

}  // namespace
}  // namespace wirelab
