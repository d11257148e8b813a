#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "channels/mbox/ChnMBox.h"

namespace wirelab {
namespace {

std::vector<std::uint8_t> Drain(tMailBox& box) {
    std::vector<std::uint8_t> bytes;
    while (box.DataCount() > 0) bytes.push_back(box.Get());
    return bytes;
}

class MailBoxTinySize : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(MailBoxTinySize, CountsAsTwoAndHoldsOneByte) {
    tMailBox box(GetParam());
    EXPECT_EQ(box.Capacity(), 1);
    box.Put(7);
    EXPECT_EQ(box.DataCount(), 1);
    EXPECT_EQ(box.FreeCount(), 0);
    EXPECT_FALSE(box.TakeOverflow());
    box.Put(8);
    EXPECT_TRUE(box.TakeOverflow());
    EXPECT_EQ(Drain(box), std::vector<std::uint8_t>{8});
}

INSTANTIATE_TEST_SUITE_P(Sizes, MailBoxTinySize, ::testing::Values(0, 1, 2));

TEST(MailBox, PutIntoFullBoxDropsTheOldestByteAndFlagsOnce) {
    tMailBox box(4);
    for (std::uint8_t b : {1, 2, 3}) box.Put(b);
    EXPECT_FALSE(box.TakeOverflow());
    EXPECT_EQ(box.FreeCount(), 0);
    box.Put(4);
    EXPECT_TRUE(box.TakeOverflow());
    EXPECT_FALSE(box.TakeOverflow());
    EXPECT_EQ(Drain(box), (std::vector<std::uint8_t>{2, 3, 4}));
}

TEST(MailBox, GetFromEmptyBoxGivesZeroAndFlagsUnderflowOnce) {
    tMailBox box(4);
    EXPECT_EQ(box.Get(), 0);
    EXPECT_TRUE(box.TakeUnderflow());
    EXPECT_FALSE(box.TakeUnderflow());
    box.Put(9);
    EXPECT_EQ(box.Get(), 9);
    EXPECT_FALSE(box.TakeUnderflow());
}

TEST(MailBox, BytesKeepTheirOrderAndCountAcrossEveryWrapPosition) {
    tMailBox box(5);
    std::uint8_t next = 0;
    std::uint8_t expected = 0;
    // Six bytes a round move both indexes one place further round the ring each time.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 4; ++i) box.Put(next++);
        EXPECT_EQ(box.DataCount(), 4);
        EXPECT_EQ(box.FreeCount(), 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(box.Get(), expected++);
        EXPECT_EQ(box.DataCount(), 1);
        EXPECT_EQ(box.Get(), expected++);
        box.Put(next++);
        box.Put(next++);
        EXPECT_EQ(box.Get(), expected++);
        EXPECT_EQ(box.Get(), expected++);
        EXPECT_EQ(box.DataCount(), 0);
    }
    EXPECT_FALSE(box.TakeOverflow());
    EXPECT_FALSE(box.TakeUnderflow());
}

// Blocks of every length put and taken from every position of the ring.
TEST(MailBox, BlocksKeepTheirOrderAndCountFromEveryWrapPosition) {
    constexpr std::uint16_t kSize = 7;
    for (std::uint16_t start = 0; start < kSize; ++start) {
        for (std::uint16_t length = 0; length < kSize; ++length) {
            tMailBox box(kSize);
            for (std::uint16_t i = 0; i < start; ++i) box.Put(0);
            Drain(box);
            std::vector<std::uint8_t> block(length);
            for (std::uint16_t i = 0; i < length; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
            box.PutBlock(block.data(), length);
            EXPECT_FALSE(box.TakeOverflow());
            ASSERT_EQ(box.DataCount(), length);
            std::vector<std::uint8_t> taken(kSize, 0xEE);
            EXPECT_EQ(box.GetBlock(taken.data(), kSize), length) << start << " " << length;
            taken.resize(length);
            EXPECT_EQ(taken, block) << "start " << start << " length " << length;
            EXPECT_EQ(box.DataCount(), 0);
            EXPECT_FALSE(box.TakeUnderflow());
        }
    }
}

TEST(MailBox, GetBlockTakesNoMoreThanAskedAndLeavesTheRestInOrder) {
    tMailBox box(10);
    for (std::uint8_t b : {1, 2, 3, 4, 5}) box.Put(b);
    std::uint8_t taken[5] = {};
    EXPECT_EQ(box.GetBlock(taken, 2), 2);
    EXPECT_EQ(taken[1], 2);
    EXPECT_EQ(Drain(box), (std::vector<std::uint8_t>{3, 4, 5}));
}

TEST(MailBox, PutBlockIntoTooLittleRoomActsAsPutOfEachByte) {
    tMailBox box(4);
    box.Put(9);
    const std::uint8_t block[] = {1, 2, 3};
    box.PutBlock(block, sizeof block);
    EXPECT_TRUE(box.TakeOverflow());
    EXPECT_EQ(Drain(box), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(MailBox, ClearDropsWaitingBytesAndBothFlags) {
    tMailBox box(3);
    for (std::uint8_t b : {1, 2, 3}) box.Put(b);
    box.Get();
    box.Get();
    box.Get();
    box.Clear();
    EXPECT_EQ(box.DataCount(), 0);
    EXPECT_FALSE(box.TakeOverflow());
    EXPECT_FALSE(box.TakeUnderflow());
}

TEST(MailBox, SetSizeKeepsWaitingBytesThatFit) {
    tMailBox box(4);
    for (std::uint8_t b : {1, 2, 3}) box.Put(b);
    box.Get();
    box.Put(4);  // the waiting bytes now wrap round the end of the ring
    box.SetSize(10);
    EXPECT_EQ(box.Capacity(), 9);
    EXPECT_FALSE(box.TakeOverflow());
    box.Put(5);
    EXPECT_EQ(Drain(box), (std::vector<std::uint8_t>{2, 3, 4, 5}));
}

TEST(MailBox, SetSizeTooSmallForWaitingBytesEmptiesAndFlagsOverflow) {
    tMailBox box(10);
    for (std::uint8_t b : {1, 2, 3}) box.Put(b);
    box.SetSize(3);
    EXPECT_EQ(box.Capacity(), 2);
    EXPECT_EQ(box.DataCount(), 0);
    EXPECT_TRUE(box.TakeOverflow());
}

TEST(MailBox, HandlesAreNonZeroUniqueAndResolveWhileTheBoxLives) {
    std::vector<std::unique_ptr<tMailBox>> boxes;
    std::set<std::uint32_t> handles;
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(std::make_unique<tMailBox>(10));
        EXPECT_NE(boxes.back()->Handle(), 0u);
        handles.insert(boxes.back()->Handle());
        EXPECT_EQ(tMailBox::FromHandle(boxes.back()->Handle()), boxes.back().get());
    }
    EXPECT_EQ(handles.size(), boxes.size());
    const std::uint32_t gone = boxes[2]->Handle();
    boxes[2].reset();
    EXPECT_EQ(tMailBox::FromHandle(gone), nullptr);
    tMailBox later(10);
    EXPECT_EQ(handles.count(later.Handle()), 0u);
    EXPECT_EQ(tMailBox::FromHandle(0), nullptr);
    EXPECT_EQ(tMailBox::FromHandle(later.Handle() + 1), nullptr);
}

}  // namespace
}  // namespace wirelab
