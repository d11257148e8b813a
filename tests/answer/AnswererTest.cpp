// The stand-in answering: over a stream (commands in pieces, several in one
// read, junk around them), over whole messages, and as a LECOM slave's table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "answer/Answerer.h"

namespace wirelab {
namespace {

using Answers = std::vector<std::string>;

tAnswerRules Rules(const std::string& lines) {
    tAnswerRules rules;
    const auto error = ParseAnswerRules("wirelab-answers 1\n" + lines, rules);
    EXPECT_FALSE(error) << error->line << ": " << error->reason;
    return rules;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Answers Texts(const std::vector<std::vector<std::uint8_t>>& due) {
    Answers texts;
    for (const auto& bytes : due) texts.emplace_back(bytes.begin(), bytes.end());
    return texts;
}

constexpr std::int64_t kMs = 1000;

const char* const kDevice = R"(gap 100ms
when "PING\r"
times 3
send "PONG\r"
when "PING\r"
send "BUSY\r"
when regex /SET ([A-Z]+)=([0-9]+)\r/
send "\1 is now \2\r"
delay 30ms
default
send "?\r"
)";

// A command in pieces is answered once it is whole; two in one read each.
TEST(AnswererStream, AnswersCommandsAsTheyCompleteInTheirOrder) {
    tAnswerer answerer(Rules(kDevice), tAnswerMode::Stream);
    answerer.Received(Bytes("PI"), 0);
    EXPECT_TRUE(answerer.Due(10 * kMs).empty());
    answerer.Received(Bytes("NG\rxxSET V=12\rPING\r"), 20 * kMs);
    EXPECT_EQ(Texts(answerer.Due(20 * kMs)), (Answers{"BUSY\r", "BUSY\r"}));
    EXPECT_EQ(answerer.NextUs(), 50 * kMs) << "the SET answer waits its 30 ms";
    EXPECT_TRUE(answerer.Due(49 * kMs).empty());
    EXPECT_EQ(Texts(answerer.Due(50 * kMs)), (Answers{"V is now 12\r"}));
    EXPECT_EQ(answerer.Matches(0), 2u);
    EXPECT_EQ(answerer.Matches(2), 1u);
}

// "The 3rd time only": the first rule counts every PING that reaches it and
// answers the third; the others fall through to the next rule.
TEST(AnswererStream, ACountedRuleAnswersItsTimeAndLeavesTheRestToTheNext) {
    tAnswerer answerer(Rules(kDevice), tAnswerMode::Stream);
    Answers answers;
    for (int i = 0; i < 4; ++i) {
        answerer.Received(Bytes("PING\r"), std::int64_t{i} * 10 * kMs);
        for (const std::string& text : Texts(answerer.Due(std::int64_t{i} * 10 * kMs)))
            answers.push_back(text);
    }
    EXPECT_EQ(answers, (Answers{"BUSY\r", "BUSY\r", "PONG\r", "BUSY\r"}));
    EXPECT_EQ(answerer.Matches(0), 4u);
    EXPECT_EQ(answerer.Matches(1), 3u) << "the third PING did not reach the second rule";
}

// Bytes no rule takes get the default answer once the line is quiet, and are gone.
TEST(AnswererStream, QuietLineAfterUnknownBytesGivesTheDefault) {
    tAnswerer answerer(Rules(kDevice), tAnswerMode::Stream);
    answerer.Received(Bytes("HELLO"), 0);
    answerer.Received(Bytes("\r"), 60 * kMs);
    EXPECT_EQ(answerer.NextUs(), 160 * kMs);
    EXPECT_TRUE(answerer.Due(159 * kMs).empty());
    EXPECT_EQ(Texts(answerer.Due(160 * kMs)), (Answers{"?\r"}));
    EXPECT_FALSE(answerer.NextUs());
    answerer.Received(Bytes("NG\r"), 200 * kMs);
    EXPECT_EQ(Texts(answerer.Due(300 * kMs)), (Answers{"?\r"})) << "HELLO went with its answer";
}

TEST(AnswererStream, HoldsABoundedTail) {
    tAnswerer answerer(Rules("when \"END\"\nsend \"!\"\n"), tAnswerMode::Stream);
    answerer.Received(Bytes(std::string(3 * tAnswerer::kMostHeld, 'x') + "EN"), 0);
    answerer.Received(Bytes("D"), 0);
    EXPECT_EQ(Texts(answerer.Due(0)), (Answers{"!"}));
}

// Over a packet layer a rule matches a message whole, never a part of it.
TEST(AnswererMessages, ARuleMatchesWholeMessagesAndTheDefaultAnswersAtOnce) {
    tAnswerer answerer(Rules("when hex 01 02\nsend hex 06 \\0\nwhen regex /R([0-9])/\n"
                             "send \"r\\1\"\ndefault\nsend hex 15\n"),
                       tAnswerMode::Messages);
    answerer.Received(Bytes("\x01\x02"), 0);
    answerer.Received(Bytes("\x01\x02\x03"), 0);
    answerer.Received(Bytes("R7"), 0);
    answerer.Received(Bytes("xR7"), 0);
    EXPECT_EQ(Texts(answerer.Due(0)), (Answers{"\x06\x01\x02", "\x15", "r7", "\x15"}));
}

tLecomMsg Request(std::uint16_t code, std::uint8_t kind) {
    tLecomMsg msg{};
    msg.Code = code;
    msg.Kind = kind;
    return msg;
}

std::vector<tLecomMsg> Replies(tAnswerer& answerer, const tLecomMsg& request) {
    answerer.Received({reinterpret_cast<const std::uint8_t*>(&request), sizeof request}, 0);
    std::vector<tLecomMsg> replies;
    for (const auto& bytes : answerer.Due(0)) {
        tLecomMsg reply;
        EXPECT_EQ(bytes.size(), sizeof reply);
        std::memcpy(&reply, bytes.data(), sizeof reply);
        replies.push_back(reply);
    }
    return replies;
}

// A slave: reads come from the table, a write is kept and acknowledged, a
// code the table lacks is answered as unknown (EOT).
TEST(AnswererLecom, ReadsFromTheTableAndStoresWrites) {
    tAnswerer answerer(Rules("lecom 100 word 500\n"), tAnswerMode::Lecom);
    auto replies = Replies(answerer, Request(100, lkRead));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Kind, lkWrite);
    EXPECT_EQ(replies[0].ValType, lvWord);
    EXPECT_EQ(replies[0].WordVal, 500);

    replies = Replies(answerer, Request(200, lkRead));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Kind, lkRead);
    EXPECT_EQ(replies[0].StrVal.View(), std::string(1, lecom::EOT));

    tLecomMsg write = Request(100, lkWrite);
    write.ValType = lvReal;
    write.RealVal = 2.25;
    replies = Replies(answerer, write);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].StrVal.View(), std::string(1, lecom::ACK));
    replies = Replies(answerer, Request(100, lkRead));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ValType, lvReal);
    EXPECT_EQ(replies[0].RealVal, 2.25);
}

}  // namespace
}  // namespace wirelab
