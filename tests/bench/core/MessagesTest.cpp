// Sending the message entry and showing what arrives, over the simulated line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/core/Controller.h"
#include "channels/mbox/ChnMBox.h"
#include "tests/bench/core/BenchFixture.h"

namespace wirelab::test {
namespace {

// Both channels connected over the simulated line with this layer choice.
struct Connected : BenchFixture {
    void Connect(std::uint8_t hierarchy) {
        Create(hierarchy);
        InitBoth();
        ASSERT_TRUE(BothConnected());
    }
    // Ticks until channel B's list holds that many lines.
    bool LinesOnB(std::size_t count) {
        return TickUntil([&] { return vb.list.lines.size() >= count; });
    }
    bool LinesOnA(std::size_t count) {
        return TickUntil([&] { return va.list.lines.size() >= count; });
    }
};

// Everything waiting in a mailbox, taken out of it.
std::vector<std::uint8_t> Drain(tMailBox& box) {
    std::vector<std::uint8_t> bytes;
    while (box.DataCount() > 0) bytes.push_back(box.Get());
    return bytes;
}

void Put(tMailBox& box, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t byte : bytes) box.Put(byte);
}

// --- raw data and framed packets ---------------------------------------------------------

struct RawCase {
    std::uint8_t hierarchy;
    std::uint8_t format;
    const char* line;
};

class RawMessage : public Connected, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawMessage, SentFromAShowsOnBInTheDataFormat) {
    Connect(GetParam().hierarchy);
    DataFormat = GetParam().format;
    va.entry.raw = "123";
    a->SendChn();
    ASSERT_TRUE(LinesOnB(1));
    EXPECT_EQ(vb.list.lines, std::vector<std::string>{GetParam().line});
    EXPECT_TRUE(va.list.lines.empty());  // nothing sent is echoed
    EXPECT_TRUE(va.messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Stacks, RawMessage,
                         ::testing::Values(RawCase{0x01, 1, " $31 $32 $33"},
                                           RawCase{0x01, 0, "123"}, RawCase{0x01, 2, " 49 50 51"},
                                           RawCase{0x11, 1, " $31 $32 $33"},
                                           RawCase{0x11, 0, "123"}, RawCase{0x11, 2, " 49 50 51"},
                                           RawCase{0x91, 1, " $31 $32 $33"},
                                           RawCase{0x81, 2, " 49 50 51"}));

// A tick reads what waits within its time budget, in lines of at most 100 bytes.
TEST_F(Connected, RawBytesShowInLinesOfAtMost100AllInOneTick) {
    Connect(0x01);
    DataFormat = 0;
    std::string text;
    for (int i = 0; i < 150; ++i) text += static_cast<char>('a' + i % 26);
    va.entry.raw = text;
    a->SendChn();
    Tick();
    ASSERT_EQ(vb.list.lines.size(), 2u);
    EXPECT_EQ(vb.list.lines[0], text.substr(0, 100));
    EXPECT_EQ(vb.list.lines[1], text.substr(100));
}

TEST_F(Connected, AMessageOf300BytesIsAnnouncedAndShownCutTo254) {
    Connect(0x11);
    DataFormat = 0;
    const std::string text(300, 'x');
    va.entry.raw = text;
    a->SendChn();
    ASSERT_TRUE(LinesOnB(2));
    EXPECT_EQ(vb.list.lines[0], "Received too long Msg with length 300");
    EXPECT_EQ(vb.list.lines[1], std::string(254, 'x'));
}

TEST_F(Connected, AnEmptyMessageSendsAFrameOfLength0) {
    Connect(0x11);
    va.entry.raw = "";
    a->SendChn();
    ASSERT_TRUE(LinesOnB(1));
    EXPECT_EQ(vb.list.lines[0], "");
}

TEST_F(Connected, ATextLongerThanTheSendBufferIsRefused) {
    Connect(0x01);
    va.entry.raw = std::string(10001, 'x');
    a->SendChn();
    EXPECT_EQ(va.messages.shown,
              std::vector<std::string>{"Range check error\nMessage A: 10001 bytes do not fit "
                                       "the send buffer of 10000"});
    EXPECT_EQ(MailBox2->DataCount(), 0);
}

TEST_F(Connected, AFullMailboxIsReportedAsASendError) {
    Connect(0x01);
    va.entry.raw = std::string(1000, 'x');  // one more than the line holds
    a->SendChn();
    ASSERT_EQ(va.list.lines.size(), 1u);
    EXPECT_EQ(va.list.lines[0], "Send Error in MBOX \"Global Error\"");
}

TEST_F(Connected, StoppedReceiveConsumesWithoutShowing) {
    Connect(0x01);
    b->SetRecvStopped(true);
    a->SendChn();
    Tick();
    EXPECT_TRUE(vb.list.lines.empty());
    EXPECT_EQ(MailBox2->DataCount(), 0);
    b->SetRecvStopped(false);
    a->SendChn();
    EXPECT_TRUE(LinesOnB(1));
}

// --- refused sends --------------------------------------------------------------------------

TEST_F(BenchFixture, SendChnWithoutAStackIsRefused) {
    Create(0x01);
    a->SendChn();
    EXPECT_EQ(va.messages.shown, std::vector<std::string>{"Can't send, Channel A is nil"});
}

// The simulated line connects at once: the stack is still on its way only while opening.
TEST_F(BenchFixture, SendChnInCsOpeningIsRefused) {
    Create(0x11);
    a->InitChn();
    ASSERT_EQ(a->State(), tChannelState::csOpening);
    a->SendChn();
    EXPECT_EQ(va.messages.shown, std::vector<std::string>{"Can't send, Channel A is not Connect"});
}

TEST_F(Connected, SendChnWithAProtocolOfNoLayerIsRefused) {
    Create(0x31);
    va.prt.text = vb.prt.text = "";  // the stack is the simulated line alone
    InitBoth();
    ASSERT_TRUE(BothConnected());
    b->SendChn();
    EXPECT_EQ(vb.messages.shown, std::vector<std::string>{"Can't send, Unknown Channel B"});
}

// --- LECOM ------------------------------------------------------------------------------------

struct WriteCase {
    tLecomValueType type;
    const char* value;
    const char* shown;  // the value part of the slave's line
};

class LecomWrite : public Connected, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(LecomWrite, AWriteRequestShowsItsValueOnTheSlave) {
    Connect(0x21);
    va.entry.code = "1000";
    va.entry.subCode = "3";
    va.entry.request = tLecomRequest::Write;
    va.entry.type = GetParam().type;
    va.entry.value = GetParam().value;
    a->SendChn();
    ASSERT_TRUE(LinesOnB(1));
    EXPECT_EQ(vb.list.lines[0], std::string("Write   Code:1000  SubCode:3") + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    ValueTypes, LecomWrite,
    ::testing::Values(WriteCase{tLecomValueType::Real, "1.5", "  Real 1.5"},
                      WriteCase{tLecomValueType::Real, "-250", "  Real -250"},
                      WriteCase{tLecomValueType::Byte, "10", "  Byte 10"},
                      WriteCase{tLecomValueType::Byte, "$FF", "  Byte 255"},
                      WriteCase{tLecomValueType::Word, "$5678", "  Word 22136"},
                      WriteCase{tLecomValueType::Long, "-1", "  Long -1"},
                      WriteCase{tLecomValueType::String, "hello", "  String 'hello'"},
                      WriteCase{tLecomValueType::String, "0123456789abcdefgh",
                                "  String '0123456789abcde'"},
                      WriteCase{tLecomValueType::OktStr, "8", "  OktString "}));

TEST_F(Connected, AReadRequestShowsCodeAndSubcodeOnTheSlave) {
    Connect(0x21);
    va.entry.code = "$1F";
    va.entry.subCode = "255";
    va.entry.request = tLecomRequest::Read;
    a->SendChn();
    ASSERT_TRUE(LinesOnB(1));
    EXPECT_EQ(vb.list.lines[0], "Read   Code:31  SubCode:255");
}

struct RangeCase {
    const char* code;
    const char* subCode;
    tLecomRequest request;
    tLecomValueType type;
    const char* value;
    const char* shown;  // the modal message: title line, then the detail
};

class LecomRange : public Connected, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(LecomRange, ABadEntryStopsTheSendWithAMessageNamingFieldAndRange) {
    Connect(0x21);
    va.entry.code = GetParam().code;
    va.entry.subCode = GetParam().subCode;
    va.entry.request = GetParam().request;
    va.entry.type = GetParam().type;
    va.entry.value = GetParam().value;
    a->SendChn();
    EXPECT_EQ(va.messages.shown, std::vector<std::string>{GetParam().shown});
    EXPECT_EQ(MailBox2->DataCount(), 0);
}

constexpr tLecomRequest R = tLecomRequest::Read;
constexpr tLecomRequest W = tLecomRequest::Write;
using T = tLecomValueType;

INSTANTIATE_TEST_SUITE_P(
    Entries, LecomRange,
    ::testing::Values(
        RangeCase{"65536", "0", W, T::Long, "1",
                  "Range check error\nCode: \"65536\" is out of range (0..65535)"},
        RangeCase{"-1", "0", W, T::Long, "1",
                  "Range check error\nCode: \"-1\" is out of range (0..65535)"},
        RangeCase{"7", "256", W, T::Long, "1",
                  "Range check error\nSubCode: \"256\" is out of range (0..255)"},
        RangeCase{"7", "0", W, T::Byte, "300",
                  "Range check error\nData: \"300\" is out of range (0..255)"},
        RangeCase{"7", "0", W, T::Word, "65536",
                  "Range check error\nData: \"65536\" is out of range (0..65535)"},
        // Malformed numbers were read as other numbers, or as 0.
        RangeCase{"--5", "0", R, T::Real, "0",
                  "Range check error\nCode: \"--5\" is not a number (0..65535)"},
        RangeCase{"+-5", "0", R, T::Real, "0",
                  "Range check error\nCode: \"+-5\" is not a number (0..65535)"},
        RangeCase{"$-5", "0", R, T::Real, "0",
                  "Range check error\nCode: \"$-5\" is not a number (0..65535)"},
        RangeCase{"", "0", R, T::Real, "0",
                  "Range check error\nCode: \"\" is not a number (0..65535)"},
        RangeCase{"7", "$-FF", R, T::Real, "0",
                  "Range check error\nSubCode: \"$-FF\" is not a number (0..255)"},
        RangeCase{"7", "0", W, T::Byte, "abc",
                  "Range check error\nData: \"abc\" is not a number (0..255)"},
        RangeCase{"7", "0", W, T::Long, "--5",
                  "Range check error\nData: \"--5\" is not a number "
                  "(-2147483648..2147483647)"},
        RangeCase{"7", "0", W, T::OktStr, "1.5",
                  "Range check error\nData: \"1.5\" is not a number "
                  "(-2147483648..2147483647)"},
        RangeCase{"7", "0", W, T::Real, "inf",
                  "Range check error\nData: \"inf\" is not a finite number (a decimal number "
                  "with \".\" as the point)"},
        RangeCase{"7", "0", W, T::Real, "nan",
                  "Range check error\nData: \"nan\" is not a finite number (a decimal number "
                  "with \".\" as the point)"},
        RangeCase{"7", "0", W, T::String, "5\u20AC",
                  "Character not in Latin-1\nData: \"\u20AC\" (U+20AC) at position 2 has no "
                  "Latin-1 byte. For its UTF-8 bytes type \\xE2\\x82\\xAC with Escapes on."}));

struct ReplyCase {
    tLecomReply reply;
    const char* shown;
};

class LecomReply : public Connected, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(LecomReply, ASlaveReplyShowsOnTheMaster) {
    Connect(0x21);
    vb.entry.reply = GetParam().reply;
    vb.entry.code = "1000";
    vb.entry.type = tLecomValueType::Word;
    vb.entry.value = "10";
    b->SendChn();
    ASSERT_TRUE(LinesOnA(1));
    EXPECT_EQ(va.list.lines, std::vector<std::string>{GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(Replies, LecomReply,
                         ::testing::Values(ReplyCase{tLecomReply::ACK, "Reply: ACK"},
                                           ReplyCase{tLecomReply::NAK, "Reply: NAK"},
                                           ReplyCase{tLecomReply::ErrCrc, "Reply: Err Crc"},
                                           ReplyCase{tLecomReply::Data,
                                                     "Reply  Code:1000  SubCode:0  Word 10"}));

TEST_F(Connected, AnErrReplyAfterADataReplyCarriesItsCode) {
    Connect(0x21);
    vb.entry.reply = tLecomReply::Data;
    vb.entry.code = "1000";
    vb.entry.subCode = "2";
    vb.entry.type = tLecomValueType::Byte;
    vb.entry.value = "10";
    b->SendChn();
    ASSERT_TRUE(LinesOnA(1));
    vb.entry.reply = tLecomReply::ErrCrc;
    vb.entry.code = "5";  // not read for an Err reply
    b->SendChn();
    const std::vector<std::uint8_t> expected = {
        0x02,  // STX
        '!',
        '0',
        '3',
        'E',
        '8',
        '0',
        '2',                                                   // code 1000, subcode 2
        '?',                                                   // error reply
        0x03,                                                  // ETX
        '!' ^ '0' ^ '3' ^ 'E' ^ '8' ^ '0' ^ '2' ^ '?' ^ 0x03,  // BCC
    };
    EXPECT_EQ(Drain(*MailBox1), expected);
}

TEST_F(Connected, TheMasterShowsAnUnknownCodeReply) {
    Connect(0x21);
    Put(*MailBox1, {0x02, '!', '0', '0', '0', '7', '0', '0', 0x04});  // STX code 7 EOT
    ASSERT_TRUE(LinesOnA(1));
    EXPECT_EQ(va.list.lines[0], "Reply: Unknown Code");
}

class LecomReceiveError : public Connected, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(LecomReceiveError, ABadBCCShowsAnErrorLineBeforeTheRecord) {
    Connect(GetParam());
    const std::uint8_t bcc = '!' ^ '0' ^ '0' ^ '0' ^ '7' ^ '0' ^ '0' ^ 'H' ^ '0' ^ 'A' ^ 0x03;
    Put(*MailBox1, {0x02, '!', '0', '0', '0', '7', '0', '0', 'H', '0', 'A', 0x03,
                    static_cast<std::uint8_t>(bcc ^ 0xFF)});
    ASSERT_TRUE(LinesOnA(2));
    EXPECT_EQ(va.list.lines, (std::vector<std::string>{"Receive Error in LECOM \"BCC Error\"",
                                                       "Reply  Code:7  SubCode:0  Byte 10"}));
}

// With the Chn layer on top the error arrives with ChReceive rather than before it.
INSTANTIATE_TEST_SUITE_P(Tops, LecomReceiveError, ::testing::Values(0x21, 0xA1));

TEST_F(Connected, LecomUnderChnExchangesRequestAndReply) {
    Connect(0xA1);
    va.entry.code = "7";
    a->SendChn();
    ASSERT_TRUE(LinesOnB(1));
    EXPECT_EQ(vb.list.lines[0], "Read   Code:7  SubCode:0");
    b->SendChn();  // ACK
    ASSERT_TRUE(LinesOnA(1));
    EXPECT_EQ(va.list.lines[0], "Reply: ACK");
}

}  // namespace
}  // namespace wirelab::test
