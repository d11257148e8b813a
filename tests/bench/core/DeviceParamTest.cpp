// DEV='…' written into a serial layer's parameter text, and the device read
// back from what the layer renders.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/core/DeviceParam.h"
#include "bench/core/SendHistory.h"
#include "channels/serial/ChnCom.h"
#include "channels/stack/ChnStartUp.h"

namespace wirelab {
namespace {

struct DeviceCase {
    const char* text;
    const char* path;
    const char* result;  // nullptr: refused
};

class WithDeviceText : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(WithDeviceText, NamesTheDeviceOnceWhereThePortWas) {
    std::string result = "junk";
    const std::optional<std::string> error = WithDevice(GetParam().text, GetParam().path, result);
    if (GetParam().result == nullptr) {
        EXPECT_TRUE(error) << result;
        return;
    }
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WithDeviceText,
    ::testing::Values(
        DeviceCase{"NAM=COM COM=1 BD=9600 BIT=8", "/dev/ttyUSB0",
                   "NAM=COM DEV='/dev/ttyUSB0' BD=9600 BIT=8"},
        DeviceCase{"NAM=COM DEV='/dev/pts/3' BD=9600", "/dev/ttyACM0",
                   "NAM=COM DEV='/dev/ttyACM0' BD=9600"},
        DeviceCase{"NAM=COM ADD=$2F8 LRB=1000", "/dev/ttyS1", "NAM=COM DEV='/dev/ttyS1' LRB=1000"},
        // A COM after DEV would win over it: every port key goes.
        DeviceCase{"NAM=COM DEV='/dev/x' BD=9600  COM=2 LRB=1", "/dev/ttyUSB1",
                   "NAM=COM DEV='/dev/ttyUSB1' BD=9600 LRB=1"},
        DeviceCase{"nam=com com = 1 bd=9600", "/dev/ttyUSB0", "nam=com DEV='/dev/ttyUSB0' bd=9600"},
        DeviceCase{"NAM=COM BD=9600", "/dev/ttyUSB0", "NAM=COM DEV='/dev/ttyUSB0' BD=9600"},
        DeviceCase{"BD=9600", "/dev/ttyUSB0", "BD=9600 DEV='/dev/ttyUSB0'"},
        DeviceCase{"", "/dev/ttyUSB0", "DEV='/dev/ttyUSB0'"},
        DeviceCase{"NAM=COM DEV='/dev/it''s' BD=1", "/dev/a b", "NAM=COM DEV='/dev/a b' BD=1"},
        // A quote in the path is doubled, as the tokenizer reads it back.
        DeviceCase{"NAM=COM COM=1", "/dev/o'clock", "NAM=COM DEV='/dev/o''clock'"},
        DeviceCase{"NAM=COM COM=1", "", nullptr},
        DeviceCase{"NAM=COM COM=1", "/dev/tty\nUSB0", nullptr},
        DeviceCase{"NAM=COM COM=1",
                   "/dev/serial/by-id/"
                   "usb-0123456789012345678901234567890123456789012345678901234567890123456789"
                   "01234567890123456789012345678901234567890123456789-if00",
                   nullptr}));

TEST(WithDeviceText, IsReadByTheSerialLayerAsWritten) {
    ChnStartUp();
    std::string text;
    ASSERT_FALSE(WithDevice("NAM=COM COM=1 BD=19200", "/dev/o'clock", text));
    auto com = std::unique_ptr<tChnCom, ChnDeleter>(new tChnCom());
    com->ChSetParam(text);
    EXPECT_EQ(com->ChResult(), 0);
    std::string rendered;
    com->ChGetParam("", rendered);
    EXPECT_EQ(ComDeviceOf(rendered), "/dev/o'clock");
    com.reset();
    ChnShutDown();
}

TEST(ComDevice, IsDEVElseTheTtySOfCOMElseNone) {
    EXPECT_EQ(ComDeviceOf("NAM=COM COM=1 IRQ=4 DTR=OFF RTS=ON DEV='/dev/ttyUSB0'"), "/dev/ttyUSB0");
    EXPECT_EQ(ComDeviceOf("NAM=COM COM=3 IRQ=4 BD=9600"), "/dev/ttyS2");
    EXPECT_EQ(ComDeviceOf("NAM=COM ADD=$0300 IRQ=4"), "");
    EXPECT_TRUE(ComLineRaised("NAM=COM DTR=OFF RTS=ON", "DTR"));
    EXPECT_FALSE(ComLineRaised("NAM=COM DTR=OFF RTS=ON", "RTS"));
    EXPECT_FALSE(ComLineRaised("NAM=COM DTR=ON RTS=ON", "DTR"));
}

TEST(SendHistory, StepsBackThroughOlderMessagesAndForwardToTheDraft) {
    tSendHistory history;
    EXPECT_FALSE(history.Older("typing"));
    EXPECT_FALSE(history.Newer());
    history.Add("one");
    history.Add("two");
    history.Add("two");  // the same as the newest is kept once
    EXPECT_EQ(history.Entries().size(), 2u);
    EXPECT_EQ(history.Older("draft"), "two");
    EXPECT_EQ(history.Older("two"), "one");
    EXPECT_FALSE(history.Older("one")) << "the oldest stays";
    EXPECT_EQ(history.Newer(), "two");
    EXPECT_EQ(history.Newer(), "draft");
    EXPECT_FALSE(history.Newer());
    EXPECT_EQ(history.Older("draft 2"), "two");
    history.Add("three");  // browsing starts again from the newest
    EXPECT_EQ(history.Older(""), "three");
}

TEST(SendHistory, KeepsTheNewestTwenty) {
    tSendHistory history;
    for (int i = 0; i < 25; ++i) history.Add(std::to_string(i));
    ASSERT_EQ(history.Entries().size(), tSendHistory::kSize);
    EXPECT_EQ(history.Entries().front(), "5");
    EXPECT_EQ(history.Entries().back(), "24");
}

}  // namespace
}  // namespace wirelab
