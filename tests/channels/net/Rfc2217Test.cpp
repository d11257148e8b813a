// The Telnet codec of the network port: the parser fed byte by byte, the
// writers, the option rules and the COM-PORT messages of the server.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "channels/net/Rfc2217.h"

namespace wirelab {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

// What a stream decodes to, one line per event.
std::vector<std::string> Decode(const Bytes& stream, tTelnetParser& parser) {
    std::vector<std::string> events;
    std::string data;
    auto flushData = [&] {
        if (!data.empty()) events.push_back("data " + data);
        data.clear();
    };
    for (std::uint8_t byte : stream) {
        switch (parser.Feed(byte)) {
            case tTelnetEvent::None:
                break;
            case tTelnetEvent::Data:
                data += std::to_string(parser.DataByte()) + ",";
                break;
            case tTelnetEvent::Negotiation:
                flushData();
                events.push_back("option " + std::to_string(parser.Verb()) + " " +
                                 std::to_string(parser.Option()));
                break;
            case tTelnetEvent::Subnegotiation: {
                flushData();
                std::string sub = "sub " + std::to_string(parser.Option()) + ":";
                for (std::size_t i = 0; i < parser.PayloadLength(); ++i)
                    sub += " " + std::to_string(parser.Payload()[i]);
                events.push_back(sub);
                break;
            }
            case tTelnetEvent::Error:
                flushData();
                events.push_back("error");
                break;
        }
    }
    flushData();
    return events;
}

std::vector<std::string> Decode(const Bytes& stream) {
    tTelnetParser parser;
    return Decode(stream, parser);
}

struct tStreamCase {
    const char* name;
    Bytes stream;
    std::vector<std::string> events;
};

std::ostream& operator<<(std::ostream& out, const tStreamCase& c) {
    return out << c.name;
}

const tStreamCase kStreams[] = {
    {"DataWithDoubledIac",
     {0x41,        // 'A'
      kIac, kIac,  // one 0xFF
      0x00,        // NUL passes
      kIac, kIac, kIac, kIac},
     {"data 65,255,0,255,255,"}},
    {"NegotiationBetweenData",
     {0x31,                 // '1'
      kIac, kDo, kComPort,  // DO COM-PORT-OPTION
      0x32},                // '2'
     {"data 49,", "option 253 44", "data 50,"}},
    {"NotifyModemState",
     {kIac, kSb, kComPort,  // IAC SB COM-PORT-OPTION
      107, 0xB0,            // NOTIFY-MODEMSTATE: DCD, DSR, CTS
      kIac, kSe},           // IAC SE
     {"sub 44: 107 176"}},
    {"DoubledIacInsideASubnegotiation",
     {kIac, kSb, kComPort,                 // IAC SB COM-PORT-OPTION
      101,                                 // SET-BAUDRATE answer
      0x00, 0x00, kIac, kIac, kIac, kIac,  // 0x0000FFFF, each 0xFF doubled
      kIac, kSe},
     {"sub 44: 101 0 0 255 255"}},
    {"OneByteCommandsCarryNothing",
     {kIac, 241,  // NOP
      kIac, 249,  // GA
      kIac, kSe,  // a lone SE
      0x7A},      // 'z'
     {"data 122,"}},
    {"IacOtherThanSeInsideASubnegotiationBreaksIt",
     {kIac, kSb, kComPort, 107, 0x10,  // a subnegotiation under way
      kIac, kWill, kEcho,              // IAC WILL ECHO: no IAC SE before it
      0x41},                           // 'A'
     {"error", "option 251 1", "data 65,"}},
    {"SubnegotiationWithoutPayload", {kIac, kSb, kComPort, kIac, kSe}, {"sub 44:"}},
};

class TelnetStream : public ::testing::TestWithParam<tStreamCase> {};

TEST_P(TelnetStream, DecodesToItsEvents) {
    EXPECT_EQ(Decode(GetParam().stream), GetParam().events);
}

// The parser keeps its state between reads: a stream cut anywhere, an IAC
// at the end of a read included, decodes as when whole.
TEST_P(TelnetStream, DecodesTheSameWhenCutAtEveryPosition) {
    const Bytes& stream = GetParam().stream;
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        tTelnetParser parser;
        std::vector<std::string> events = Decode(
            Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), parser);
        const std::vector<std::string> rest =
            Decode(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()), parser);
        events.insert(events.end(), rest.begin(), rest.end());
        // Data runs cut in two show as two lines: compare the bytes.
        std::string joined;
        for (const std::string& e : events) joined += e.starts_with("data ") ? e.substr(5) : e;
        std::string whole;
        for (const std::string& e : GetParam().events)
            whole += e.starts_with("data ") ? e.substr(5) : e;
        EXPECT_EQ(joined, whole) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, TelnetStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetParser, IacAtTheEndOfAReadWaitsForTheNextByte) {
    tTelnetParser parser;
    EXPECT_EQ(parser.Feed(kIac), tTelnetEvent::None);
    EXPECT_EQ(parser.State(), tTelnetParser::tState::Command);
    EXPECT_EQ(parser.Feed(kIac), tTelnetEvent::Data);
    EXPECT_EQ(parser.DataByte(), 0xFF);
    EXPECT_EQ(parser.State(), tTelnetParser::tState::Data);
}

TEST(TelnetParser, AnOverLongSubnegotiationIsReportedOnceAndSkipped) {
    Bytes stream{kIac, kSb, kComPort};
    stream.insert(stream.end(), kMaxSubnegotiation + 10, 0x55);
    stream.insert(stream.end(), {kIac, kSe, 0x42});
    EXPECT_EQ(Decode(stream), (std::vector<std::string>{"error", "data 66,"}));
}

TEST(TelnetParser, ASubnegotiationOfTheLargestSizeIsWhole) {
    Bytes stream{kIac, kSb, kComPort};
    stream.insert(stream.end(), kMaxSubnegotiation, 0x55);
    stream.insert(stream.end(), {kIac, kSe});
    tTelnetParser parser;
    tTelnetEvent last = tTelnetEvent::None;
    for (std::uint8_t byte : stream) {
        const tTelnetEvent event = parser.Feed(byte);
        if (event != tTelnetEvent::None) last = event;
    }
    EXPECT_EQ(last, tTelnetEvent::Subnegotiation);
    EXPECT_EQ(parser.PayloadLength(), kMaxSubnegotiation);
}

TEST(TelnetWriter, DoublesEvery0xffOfData) {
    const Bytes data{0xFF, 0x00, 0xFF, 0xFF, 0x41};
    Bytes out;
    AppendTelnetData(out, data.data(), data.size());
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x41}));
}

TEST(TelnetWriter, ComPortCommandsCarryBigEndianValuesWith0xffDoubled) {
    Bytes out;
    AppendComPort(out, tComPort::SetBaudRate, 115200, 4);
    AppendComPort(out, tComPort::SetModemStateMask, 0xFF, 1);
    EXPECT_EQ(out, (Bytes{
                       kIac, kSb, kComPort,     // IAC SB COM-PORT-OPTION
                       1,                       // SET-BAUDRATE
                       0x00, 0x01, 0xC2, 0x00,  // 115200
                       kIac, kSe,               // IAC SE
                       kIac, kSb, kComPort,     // IAC SB COM-PORT-OPTION
                       11,                      // SET-MODEMSTATE-MASK
                       kIac, kIac,              // 0xFF, doubled
                       kIac, kSe,               // IAC SE
                   }));
}

// --- options ----------------------------------------------------------------

TEST(TelnetOptions, AClientAsksForItsOptionsAtTheStart) {
    tTelnetOptions options;
    Bytes out;
    options.Start(out);
    EXPECT_EQ(out, (Bytes{
                       kIac, kWill, kBinary,   // this side sends 8-bit data
                       kIac, kWill, kSga,      //
                       kIac, kWill, kComPort,  // this side is a COM-PORT client
                       kIac, kDo, kBinary,     // the server sends 8-bit data
                       kIac, kDo, kSga,        //
                   }));
    EXPECT_EQ(options.Local(kComPort), tOptionState::WantYes);
    EXPECT_EQ(options.Remote(kBinary), tOptionState::WantYes);
    EXPECT_EQ(options.Remote(kComPort), tOptionState::No);
}

struct tAnswerCase {
    const char* name;
    Bytes from;    // what the peer sends, after Start
    Bytes answer;  // what this side answers
    tOptionState localComPort;
    tOptionState remoteBinary;
};

std::ostream& operator<<(std::ostream& out, const tAnswerCase& c) {
    return out << c.name;
}

const tAnswerCase kAnswers[] = {
    // Answers to our own requests are never answered again.
    {"DoComPortAgreesSilently", {kDo, kComPort}, {}, tOptionState::Yes, tOptionState::WantYes},
    {"WillBinaryAgreesSilently", {kWill, kBinary}, {}, tOptionState::WantYes, tOptionState::Yes},
    {"DontComPortIsARefusal", {kDont, kComPort}, {}, tOptionState::No, tOptionState::WantYes},
    {"WontBinaryIsARefusal", {kWont, kBinary}, {}, tOptionState::WantYes, tOptionState::No},
    // Requests for options nobody asked for are refused, each time.
    {"WillEchoIsRefused",
     {kWill, kEcho},
     {kIac, kDont, kEcho},
     tOptionState::WantYes,
     tOptionState::WantYes},
    {"DoEchoIsRefused",
     {kDo, kEcho},
     {kIac, kWont, kEcho},
     tOptionState::WantYes,
     tOptionState::WantYes},
    {"WillComPortFromTheServerIsRefused",
     {kWill, kComPort},
     {kIac, kDont, kComPort},
     tOptionState::WantYes,
     tOptionState::WantYes},
    {"DoOfAnUnknownOptionIsRefusedEveryTime",
     {kDo, 99, kDo, 99},
     {kIac, kWont, 99, kIac, kWont, 99},
     tOptionState::WantYes,
     tOptionState::WantYes},
    // Refusals of what is off need no answer.
    {"DontEchoNeedsNoAnswer", {kDont, kEcho}, {}, tOptionState::WantYes, tOptionState::WantYes},
    // An option agreed and then switched off by the peer is confirmed off.
    {"DoThenDontComPort",
     {kDo, kComPort, kDont, kComPort},
     {kIac, kWont, kComPort},
     tOptionState::No,
     tOptionState::WantYes},
    {"WillThenWontBinary",
     {kWill, kBinary, kWont, kBinary},
     {kIac, kDont, kBinary},
     tOptionState::WantYes,
     tOptionState::No},
    // Agreed twice: the second DO is no request.
    {"DoComPortTwice",
     {kDo, kComPort, kDo, kComPort},
     {},
     tOptionState::Yes,
     tOptionState::WantYes},
};

class TelnetAnswer : public ::testing::TestWithParam<tAnswerCase> {};

TEST_P(TelnetAnswer, FollowsTheOptionRules) {
    tTelnetOptions options;
    Bytes out;
    options.Start(out);
    out.clear();
    const Bytes& from = GetParam().from;
    for (std::size_t i = 0; i + 1 < from.size(); i += 2) options.Answer(from[i], from[i + 1], out);
    EXPECT_EQ(out, GetParam().answer);
    EXPECT_EQ(options.Local(kComPort), GetParam().localComPort);
    EXPECT_EQ(options.Remote(kBinary), GetParam().remoteBinary);
}

INSTANTIATE_TEST_SUITE_P(Rules, TelnetAnswer, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetOptions, APeerThatOffersFirstIsAgreedToOnce) {
    tTelnetOptions options;
    Bytes out;
    // Before this side has asked: the server's own DO is agreed to with WILL.
    options.Answer(kDo, kSga, out);
    EXPECT_EQ(out, (Bytes{kIac, kWill, kSga}));
    EXPECT_EQ(options.Local(kSga), tOptionState::Yes);
}

// --- server messages --------------------------------------------------------

struct tReplyCase {
    const char* name;
    Bytes payload;  // after the option byte
    tReplyKind kind;
    tComPort command;
    std::uint32_t value;
};

std::ostream& operator<<(std::ostream& out, const tReplyCase& c) {
    return out << c.name;
}

const tReplyCase kReplies[] = {
    {"BaudRate", {101, 0x00, 0x01, 0xC2, 0x00}, tReplyKind::Known, tComPort::SetBaudRate, 115200},
    {"DataSize", {102, 7}, tReplyKind::Known, tComPort::SetDataSize, 7},
    {"Control", {105, 1}, tReplyKind::Known, tComPort::SetControl, 1},
    {"LineState", {106, 0x04}, tReplyKind::Known, tComPort::NotifyLineState, 4},
    {"ModemState", {107, 0xB0}, tReplyKind::Known, tComPort::NotifyModemState, 0xB0},
    {"Suspend", {108}, tReplyKind::Known, tComPort::FlowControlSuspend, 0},
    {"Purge", {112, 3}, tReplyKind::Known, tComPort::PurgeData, 3},
    {"Signature", {100, 's', 'e', 'r'}, tReplyKind::Known, tComPort::Signature, 0},
    {"BaudRateTooShort", {101, 0x00, 0x25, 0x80}, tReplyKind::Broken, tComPort::Signature, 0},
    {"DataSizeTooLong", {102, 7, 7}, tReplyKind::Broken, tComPort::Signature, 0},
    {"SuspendWithAValue", {108, 1}, tReplyKind::Broken, tComPort::Signature, 0},
    {"ClientCommandFromTheServer",
     {1, 0, 0, 0x25, 0x80},
     tReplyKind::Broken,
     tComPort::Signature,
     0},
    {"Empty", {}, tReplyKind::Broken, tComPort::Signature, 0},
    {"UnknownCommand", {113, 1}, tReplyKind::Unknown, tComPort::Signature, 0},
};

class ComPortReply : public ::testing::TestWithParam<tReplyCase> {};

TEST_P(ComPortReply, IsReadOrRefused) {
    tComPortReply reply;
    const Bytes& payload = GetParam().payload;
    EXPECT_EQ(ParseComPortReply(payload.data(), payload.size(), reply), GetParam().kind);
    if (GetParam().kind != tReplyKind::Known) return;
    EXPECT_EQ(reply.command, GetParam().command);
    EXPECT_EQ(reply.value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Messages, ComPortReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab
