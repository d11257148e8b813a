#include "channels/decode/AtDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/channels/decode/Decoding.h"

namespace wirelab {
namespace {

using test::Bytes;
using test::BytesOf;
using test::Joined;

// A dialogue: what the terminal sent and what the modem said, in the order they
// came, each a piece of one feed.
struct Turn {
    bool terminal;
    std::string bytes;
};

struct Line {
    bool terminal;
    tAtKind kind;
    std::string text;
    std::string command = {};
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << (l.terminal ? "T " : "M ") << static_cast<int>(l.kind) << " '" << l.text
               << "' for '" << l.command << "'";
}

struct Dialogue {
    tAtDecoder terminal;
    tAtDecoder modem{terminal.Session()};
    std::vector<Line> lines;
    Bytes fromTerminal;
    Bytes fromModem;
    Bytes shownTerminal;
    Bytes shownModem;

    void Collect(bool fromTerminalSide, tAtDecoder& decoder) {
        for (const tDecoded& item : decoder.Take()) {
            (fromTerminalSide ? shownTerminal : shownModem)
                .insert((fromTerminalSide ? shownTerminal : shownModem).end(), item.bytes.begin(),
                        item.bytes.end());
            if (const auto* at = std::get_if<tAtItem>(&item.what))
                lines.push_back({fromTerminalSide, at->kind, at->text, at->command});
        }
    }
    void Run(const std::vector<Turn>& turns, std::size_t piece = 0) {
        std::uint64_t time = 0;
        for (const Turn& turn : turns) {
            tAtDecoder& decoder = turn.terminal ? terminal : modem;
            const Bytes bytes = BytesOf(turn.bytes);
            (turn.terminal ? fromTerminal : fromModem)
                .insert((turn.terminal ? fromTerminal : fromModem).end(), bytes.begin(),
                        bytes.end());
            const std::size_t step = piece == 0 ? bytes.size() : piece;
            for (std::size_t at = 0; at < bytes.size(); at += step) {
                decoder.Feed(std::span(bytes).subspan(at, std::min(step, bytes.size() - at)),
                             ++time);
                Collect(turn.terminal, decoder);
            }
        }
        for (auto [side, decoder] : {std::pair{true, &terminal}, std::pair{false, &modem}}) {
            decoder->Finish();
            Collect(side, *decoder);
        }
    }
};

const std::vector<Turn> kCall{
    {true, "ATZ\r"},        {false, "ATZ\r\r\nOK\r\n"},
    {true, "ATD5550100\r"}, {false, "ATD5550100\r\r\nCONNECT 9600\r\n"},
    {true, "hello\r\n"},    {false, "OK then\r\n"},
    {true, "+++"},          {false, "\r\nOK\r\n"},
    {true, "ATH\r"},        {false, "ATH\r\r\nOK\r\n"},
};

TEST(AtDecoding, ACallReadsAsCommandsResultsAndData) {
    for (std::size_t piece : {0, 1, 3}) {
        Dialogue d;
        d.Run(kCall, piece);
        EXPECT_EQ(d.shownTerminal, d.fromTerminal) << "piece " << piece;
        EXPECT_EQ(d.shownModem, d.fromModem) << "piece " << piece;
        std::vector<Line> lines;
        for (const Line& line : d.lines) {
            // Data comes in as many pieces as it was fed.
            if (line.kind != tAtKind::Data || lines.empty() || lines.back().kind != tAtKind::Data ||
                lines.back().terminal != line.terminal)
                lines.push_back(line);
        }
        const std::vector<Line> want{
            {true, tAtKind::Command, "ATZ"},
            {false, tAtKind::Echo, "ATZ"},
            {false, tAtKind::Result, "OK", "ATZ"},
            {true, tAtKind::Command, "ATD5550100"},
            {false, tAtKind::Echo, "ATD5550100"},
            {false, tAtKind::Result, "CONNECT 9600", "ATD5550100"},
            {true, tAtKind::Data, ""},
            {false, tAtKind::Data, ""},
            {true, tAtKind::Escape, "+++"},
            {false, tAtKind::Result, "OK", "+++"},
            {true, tAtKind::Command, "ATH"},
            {false, tAtKind::Echo, "ATH"},
            {false, tAtKind::Result, "OK", "ATH"},
        };
        if (piece == 1) {
            // Fed a byte at a time, "+++" is no escape: no guard time follows it.
            for (const Line& line : lines) EXPECT_NE(line.kind, tAtKind::Escape);
            continue;
        }
        EXPECT_EQ(lines, want) << "piece " << piece;
    }
}

TEST(AtDecoding, NoCarrierEndsTheDataEvenWhenCut) {
    for (std::size_t piece : {0, 1, 2, 5}) {
        Dialogue d;
        d.Run({{true, "ATD1\r"},
               {false, "\r\nCONNECT\r\n"},
               {false, "data\r\nNO"},
               {false, " CARRIER\r\n"},
               {true, "AT\r"},
               {false, "\r\nOK\r\n"}},
              piece);
        EXPECT_EQ(d.shownModem, d.fromModem);
        ASSERT_GE(d.lines.size(), 4u);
        const Line& last = d.lines.back();
        EXPECT_EQ(last, (Line{false, tAtKind::Result, "OK", "AT"})) << "piece " << piece;
        const Line& noCarrier = d.lines[d.lines.size() - 3];
        EXPECT_EQ(noCarrier, (Line{false, tAtKind::Unsolicited, "NO CARRIER"}))
            << "piece " << piece;
    }
}

TEST(AtDecoding, AShortMessageReadsAsPromptAndText) {
    Dialogue d;
    d.Run({{true, "AT+CMGS=23\r"},
           {false, "\r\n> "},
           {true, "0011000B911326880736F40000A90AE8329BFD4697D9EC37\x1A"},
           {false, "\r\n+CMGS: 5\r\n\r\nOK\r\n"},
           {false, "\r\n+CMTI: \"SM\",3\r\n"},
           {false, "\r\nRING\r\n"}});
    const std::vector<Line> want{
        {true, tAtKind::Command, "AT+CMGS=23"},
        {false, tAtKind::Prompt, "> "},
        {true, tAtKind::Text, "0011000B911326880736F40000A90AE8329BFD4697D9EC37"},
        {false, tAtKind::Answer, "+CMGS: 5"},
        {false, tAtKind::Result, "OK", "AT+CMGS=23"},
        {false, tAtKind::Unsolicited, "+CMTI: \"SM\",3"},
        {false, tAtKind::Unsolicited, "RING"},
    };
    EXPECT_EQ(d.lines, want);
}

TEST(AtDecoding, ErrorsWithACodeAreResults) {
    Dialogue d;
    d.Run({{true, "AT+CPIN?\r"}, {false, "\r\n+CME ERROR: 10\r\n"}});
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[1], (Line{false, tAtKind::Result, "+CME ERROR: 10", "AT+CPIN?"}));
}

TEST(AtDecoding, EveryByteComesOutOnceInOrder) {
    std::mt19937 random(2603);
    const std::string alphabet =
        "ATDOK+\r\n> \x1A\x1B"
        "CONNECT NO CARRIER";
    for (int round = 0; round < 50; ++round) {
        std::vector<Turn> turns;
        for (int n = 0; n < 20; ++n) {
            std::string bytes;
            for (unsigned k = random() % 12; k > 0; --k)
                bytes += alphabet[random() % alphabet.size()];
            turns.push_back({random() % 2 == 0, bytes});
        }
        Dialogue d;
        d.Run(turns, random() % 4);
        EXPECT_EQ(d.shownTerminal, d.fromTerminal) << "round " << round;
        EXPECT_EQ(d.shownModem, d.fromModem) << "round " << round;
    }
}

}  // namespace
}  // namespace wirelab
