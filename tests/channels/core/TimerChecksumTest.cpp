#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/lecom/Xor8.h"
#include "channels/prt/Crc16.h"

namespace wirelab {
namespace {

void Ticks(int n) {
    for (int i = 0; i < n; ++i) tTimer::TickAll();
}

TEST(Timer, CountsStepsOfFiftyFiveMilliseconds) {
    tTimer timer;
    timer.Start();
    Ticks(18);
    EXPECT_EQ(timer.Count(), 990);
    EXPECT_TRUE(timer.Elapsed(990));
    EXPECT_FALSE(timer.Elapsed(1000));
    Ticks(1);
    EXPECT_TRUE(timer.Elapsed(1000));
}

TEST(Timer, ElapsedZeroAtOnceAndNeverStartedStaysAtZero) {
    tTimer idle;
    tTimer started;
    started.Start();
    EXPECT_TRUE(started.Elapsed(0));
    Ticks(3);
    EXPECT_EQ(idle.Count(), 0);
    EXPECT_FALSE(idle.Elapsed(1));
}

TEST(Timer, StartRestartsFromZero) {
    tTimer timer;
    timer.Start();
    Ticks(5);
    timer.Start();
    EXPECT_EQ(timer.Count(), 0);
    Ticks(1);
    EXPECT_EQ(timer.Count(), 55);
}

TEST(Timer, SaturatesBelowTheLargestCount) {
    tTimer timer;
    timer.Start();
    // 2^31 / 55 events bring the count to its ceiling; more change nothing.
    const int events = 0x7FFFFFFF / tTimer::kStep + 2;
    Ticks(events);
    const std::int32_t top = timer.Count();
    EXPECT_GE(top, 0x7FFFFFFF - 2 * tTimer::kStep);
    Ticks(3);
    EXPECT_EQ(timer.Count(), top);
    EXPECT_TRUE(timer.Elapsed(0x7FFFFFFF - 2 * tTimer::kStep));
}

TEST(Timer, DestroyedStopwatchLeavesTheOthersTicking) {
    tTimer kept;
    kept.Start();
    {
        tTimer gone;
        gone.Start();
    }
    Ticks(2);
    EXPECT_EQ(kept.Count(), 110);
}

// Reference: the bit-by-bit definition, to check the table against.
std::uint16_t BitwiseArc(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t reg = 0;
    for (std::uint8_t b : bytes) {
        reg ^= b;
        for (int i = 0; i < 8; ++i) reg = (reg & 1) ? (reg >> 1) ^ 0xA001 : reg >> 1;
    }
    return reg;
}

TEST(Crc16, CheckValueOfArc) {
    const char* text = "123456789";
    EXPECT_EQ(tCrc16::Of(text, std::strlen(text)), 0xBB3D);
    tCrc16 crc;
    crc.SetCrc(0);
    for (const char* p = text; *p; ++p) crc.AddByte(static_cast<std::uint8_t>(*p));
    EXPECT_EQ(crc.GetCrc(), 0xBB3D);
}

TEST(Crc16, EmptySequenceKeepsTheStartValue) {
    tCrc16 crc;
    crc.SetCrc(0x1234);
    crc.AddBlock(nullptr, 0);
    EXPECT_EQ(crc.GetCrc(), 0x1234);
}

TEST(Crc16, TableMatchesBitwiseDefinitionForEveryByteValue) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
        ASSERT_EQ(tCrc16::Of(bytes.data(), bytes.size()), BitwiseArc(bytes)) << i;
    }
}

TEST(Xor8, XorOfBlock) {
    tXor8 x;
    for (std::uint8_t b : {0x01, 0x02, 0x03}) x.AddByte(b);
    EXPECT_EQ(x.GetXor(), 0x00);
    x.SetXor(0x5A);
    x.AddByte(0xFF);
    EXPECT_EQ(x.GetXor(), 0xA5);
}

}  // namespace
}  // namespace wirelab
