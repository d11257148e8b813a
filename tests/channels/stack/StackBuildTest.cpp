// Building stacks through the service: what a refused text is told, what a
// stack says it is, the texts of codes, and refusals of a send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/lecom/LecomMsg.h"
#include "channels/serial/ChnCom.h"
#include "channels/sms/SmsCodec.h"
#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"
#include "tests/support/Codes.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

// Rows are named by their first field.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

using Built = RegistryFixture;

struct RefusedCase {
    const char* name;
    std::string text;
    tBuildError::tWhy why;
    std::string message;
};

class RefusedText : public Built, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedText, IsToldWhatAndWhere) {
    tSimLine* noLine = nullptr;
    tBuildError error;
    EXPECT_EQ(tLayerStack::Build(GetParam().text, error, noLine), nullptr);
    EXPECT_EQ(error.why, GetParam().why);
    EXPECT_EQ(error.message, GetParam().message);
}

const std::string kKnown = "VIRT PRT COM CHN LECOM MBOX MOD2 SMS NET";

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedText,
    testing::Values(
        RefusedCase{"NoName", "BD=9600", tBuildError::tWhy::NoLayerName,
                    "the parameter string names no layer: begin it with NAM= and one of " + kKnown},
        RefusedCase{"UnknownLayer", "NAM=XYZ BD=9600", tBuildError::tWhy::UnknownLayer,
                    "unknown layer XYZ (known: " + kKnown + ")"},
        RefusedCase{"RefusedKey", "NAM=COM COM=1 BD=96OO", tBuildError::tWhy::Refused,
                    "the parameter string is refused at key BD (column 15): Error in COM "
                    "\"ParamString Error\""},
        RefusedCase{"RefusedBelow", "NAM=PRT LSB=1000 NAM=COM BIT=9", tBuildError::tWhy::Refused,
                    "the parameter string is refused at key BIT (column 26): Error in COM "
                    "\"ParamString Error\""},
        RefusedCase{"MailboxWithoutLine", "NAM=PRT NAM=MBOX", tBuildError::tWhy::NeedsLine,
                    "an MBOX layer needs the other end of the simulated line"}),
    RowName<RefusedCase>);

TEST_F(Built, ARefusedKeyIsFoundWithItsColumnAndCode) {
    tBuildError error;
    ASSERT_EQ(tLayerStack::Build("NAM=PRT NOD=1 DNO=999 LSB=1000", error), nullptr);
    EXPECT_EQ(error.key, "DNO");
    EXPECT_EQ(error.column, 15u);
    EXPECT_EQ(error.code, kPrt | kParamStringError);
}

struct ShapeCase {
    const char* name;
    std::string text;
    tDataKind kind;
    std::size_t largest;
    std::size_t record;
};

class StackShape : public Built, public testing::WithParamInterface<ShapeCase> {};

TEST_P(StackShape, IsWhatItsUppermostDataLayerCarries) {
    tSimLine line;
    tBuildError error;
    const auto stack = tLayerStack::Build(GetParam().text, error, &line, 'A');
    ASSERT_NE(stack, nullptr) << error.message;
    EXPECT_EQ(stack->Kind(), GetParam().kind);
    EXPECT_EQ(stack->LargestMessage(), GetParam().largest);
    EXPECT_EQ(stack->RecordSize(), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, StackShape,
    testing::Values(
        ShapeCase{"Bytes", "NAM=MBOX", tDataKind::Bytes, 0, 0},
        ShapeCase{"BytesUnderChn", "NAM=CHN NAM=COM COM=1", tDataKind::Bytes, 0, 0},
        ShapeCase{"Packets", "NAM=CHN NAM=PRT LSB=1000 NAM=MBOX", tDataKind::Packets, 65535, 0},
        ShapeCase{"Lecom", "NAM=LECOM LSB=100 NAM=MBOX", tDataKind::Lecom, sizeof(tLecomMsg),
                  sizeof(tLecomMsg)},
        ShapeCase{"Sms", "NAM=SMS NAM=COM COM=1", tDataKind::Sms, 65535, sizeof(tSmsMsg)},
        ShapeCase{"LongSms", "NAM=SMS LNG=ON NAM=COM COM=1", tDataKind::Sms, 65535, 0}),
    RowName<ShapeCase>);

TEST_F(Built, AMailboxLayerThatNamesItsOwnMailboxesNeedsNoLine) {
    tMailBox in(100);
    tMailBox out(100);
    tBuildError error;
    const auto stack = tLayerStack::Build("NAM=PRT LSB=100 | " + MailboxParams(in, out), error);
    ASSERT_NE(stack, nullptr) << error.message;
    tStepClock clock;
    EXPECT_EQ(stack->Up(clock, 1000), tWaitEnd::Reached);
}

TEST_F(Built, AStackNamesItsLayersTopFirstWithTheirClassNumbers) {
    tSimLine line;
    tBuildError error;
    const auto stack = tLayerStack::Build("NAM=CHN NAM=PRT DNA=FRAMER NAM=MBOX", error, &line);
    ASSERT_NE(stack, nullptr) << error.message;
    const std::vector<tLayerRow> rows = stack->Layers();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].type, "CHN");
    EXPECT_EQ(rows[0].classNumber, kChn);
    EXPECT_EQ(rows[1].type, "PRT");
    EXPECT_EQ(rows[1].name, "FRAMER");
    EXPECT_EQ(rows[1].classNumber, kPrt);
    EXPECT_EQ(rows[2].type, "MBOX");
    EXPECT_TRUE(stack->Has("PRT"));
    EXPECT_FALSE(stack->Has("COM"));
}

struct DeviceCase {
    const char* name;
    std::string text;
    std::string device;
};

class StackDevice : public Built, public testing::WithParamInterface<DeviceCase> {};

TEST_P(StackDevice, IsWhatItsSerialLayerOpens) {
    tBuildError error;
    const auto stack = tLayerStack::Build(GetParam().text, error);
    ASSERT_NE(stack, nullptr) << error.message;
    EXPECT_EQ(stack->DevicePath(), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, StackDevice,
    testing::Values(DeviceCase{"ComOne", "NAM=COM COM=1", "/dev/ttyS0"},
                    DeviceCase{"ComUnderPrt", "NAM=PRT NAM=COM COM=3", "/dev/ttyS2"},
                    DeviceCase{"Dev", "NAM=COM DEV='/dev/ttyUSB1'", "/dev/ttyUSB1"},
                    DeviceCase{"ComAfterDev", "NAM=COM DEV='/dev/ttyUSB1' COM=2", "/dev/ttyS1"},
                    DeviceCase{"NoDevice", "NAM=COM", ""},
                    DeviceCase{"NoSerialLayer", "NAM=PRT NAM=NET HOST='127.0.0.1' PORT=1", ""}),
    RowName<DeviceCase>);

TEST(ComPort, NIsTheSerialDeviceNMinusOne) {
    EXPECT_EQ(ComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortPath(32), "/dev/ttyS31");
}

struct TextCase {
    const char* name;
    tChnResult code;
    std::string text;
};

class CodeText : public Built, public testing::WithParamInterface<TextCase> {};

TEST_P(CodeText, NamesTheLayerAndQuotesItsText) {
    EXPECT_EQ(ErrorText(nullptr, GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeText,
    testing::Values(TextCase{"Ok", 0, "Ok"},
                    TextCase{"Shared", kCom | kConnectError, "Error in COM \"Connect Error\""},
                    TextCase{"NoText", kSms | 0x20, "Error in SMS $20"},
                    TextCase{"NoSuchClass", 0x4200 | kNotOpen, "Error in  \"Not Open\""}),
    RowName<TextCase>);

TEST_F(Built, ALayersOwnTextsComeFromTheStack) {
    tSimLine line;
    tBuildError error;
    const auto stack = tLayerStack::Build("NAM=PRT LSB=100 NAM=MBOX", error, &line);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->ErrorText(kPrt | 0x20),
              "Error in PRT \"" + stack->Top().ChResultStr(kPrt | 0x20) + "\"");
}

struct LimitCase {
    const char* name;
    std::string text;
    std::vector<std::uint8_t> message;
    std::string limit;
    std::size_t longestSure;
};

class SendLimit : public Built, public testing::WithParamInterface<LimitCase> {};

TEST_P(SendLimit, SaysTheCauseAndTheLimit) {
    tSimLine line;
    tBuildError error;
    const auto stack = tLayerStack::Build(GetParam().text, error, &line);
    ASSERT_NE(stack, nullptr) << error.message;
    EXPECT_EQ(stack->SendLimit(GetParam().message), GetParam().limit);
    EXPECT_EQ(stack->LongestSureSend(), GetParam().longestSure);
}

std::vector<std::uint8_t> Zeros(std::size_t length) {
    return std::vector<std::uint8_t>(length, 0);
}

// LSB=1000 holds frames of 988 bytes, and any 489 bytes with every DLE doubled.
INSTANTIATE_TEST_SUITE_P(
    Messages, SendLimit,
    testing::Values(
        LimitCase{"FitsTheFrameBuffer", "NAM=PRT LSB=1000 NAM=COM COM=1", Zeros(988), "", 489},
        LimitCase{"LongerThanTheFrameBuffer", "NAM=PRT LSB=1000 NAM=COM COM=1", Zeros(1024),
                  "message of 1024 bytes is longer than LSB=1000", 489},
        LimitCase{"DoubledDlesOverflowTheFrameBuffer", "NAM=PRT LSB=1000 NAM=COM COM=1",
                  std::vector<std::uint8_t>(600, 0x10),
                  "message of 600 bytes with 600 DLE bytes, doubled in its frame, is longer "
                  "than LSB=1000",
                  489},
        LimitCase{"AFrameLongerThanThePortBelow", "NAM=PRT LSB=32000 NAM=COM COM=1", Zeros(5000),
                  "message of 5000 bytes is longer than the serial port's queue of 4000 bytes",
                  4000},
        LimitCase{"LongerThanThePortTakes", "NAM=CHN NAM=COM COM=1", Zeros(5000),
                  "message of 5000 bytes is longer than the serial port's queue of 4000 bytes",
                  4000},
        LimitCase{"LongerThanTheMailbox", "NAM=PRT LSB=32750 NAM=MBOX", Zeros(1500),
                  "message of 1500 bytes is longer than the simulated line's mailbox of 999 "
                  "bytes",
                  999},
        LimitCase{"LongerThanOneSend", "NAM=MBOX", Zeros(70000),
                  "message of 70000 bytes is longer than 65535, the most one send takes", 999}),
    RowName<LimitCase>);

// A layer a test registers: a stack built through it is what it describes.
class tTestFramer final : public TChnVirt {
public:
    tTestFramer();
};

constexpr tLayerInfo kTestFramerInfo{.typeName = "TFRAMER",
                                     .type = &typeid(tTestFramer),
                                     .data = tDataKind::Packets,
                                     .largestMessage = 300};

tTestFramer::tTestFramer() {
    Describe(kTestFramerInfo);
}

class tDerivedFramer : public tChnCom {};

TEST_F(Built, ALayerRegisteredLaterIsBuiltByNameAndCarriesWhatItDescribes) {
    ChnCollection->Insert(new TAddLayer<tTestFramer>());
    tSimLine line;
    tBuildError error;
    const auto stack = tLayerStack::Build("NAM=TFRAMER NAM=MBOX", error, &line);
    ASSERT_NE(stack, nullptr) << error.message;
    EXPECT_EQ(stack->Kind(), tDataKind::Packets);
    EXPECT_EQ(stack->LargestMessage(), 300u);
    EXPECT_EQ(stack->Layers()[0].classNumber, 0x0A00);
}

TEST(LayerInfo, DescribesTheExactClassOnly) {
    const tChnCom com;
    const tDerivedFramer derived;
    const TChnVirt bare;
    ASSERT_NE(com.Info(), nullptr);
    EXPECT_EQ(com.Info()->typeName, "COM");
    EXPECT_EQ(derived.Info(), nullptr);
    EXPECT_EQ(derived.TypeName(), "COM");
    ASSERT_NE(bare.Info(), nullptr);
    EXPECT_EQ(bare.Info()->typeName, "VIRT");
}

}  // namespace
}  // namespace wirelab
