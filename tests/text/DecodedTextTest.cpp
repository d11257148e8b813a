#include "text/DecodedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wirelab {
namespace {

using Bytes = std::vector<std::uint8_t>;

tDecoded Item(decltype(tDecoded::what) what, Bytes bytes = {}) {
    tDecoded item;
    item.bytes = std::move(bytes);
    item.what = std::move(what);
    return item;
}

tPrtFrame Frame(tCheck crc, Bytes payload, std::string fault = {}) {
    tPrtFrame frame;
    frame.destination = 2;
    frame.source = 1;
    frame.length = static_cast<std::uint16_t>(payload.size());
    frame.payload = std::move(payload);
    frame.crc = crc;
    frame.fault = std::move(fault);
    return frame;
}

tLecomTelegram Telegram(bool request, std::uint8_t kind, std::uint8_t type, tCheck bcc) {
    tLecomTelegram telegram;
    telegram.request = request;
    telegram.node = 2;
    telegram.record.Code = 7;
    telegram.record.SubCode = 3;
    telegram.record.Kind = kind;
    telegram.record.ValType = type;
    telegram.bcc = bcc;
    return telegram;
}

struct TextCase {
    const char* name;
    tDecoded item;
    tDataFormat format;
    std::string text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

struct DecodedLine : ::testing::TestWithParam<TextCase> {};

TEST_P(DecodedLine, ShowsTheFields) {
    EXPECT_EQ(DecodedText(GetParam().item, GetParam().format), GetParam().text);
}

tLecomTelegram OctalWrite() {
    tLecomTelegram t = Telegram(true, lkWrite, lvOktStr, tCheck::Good);
    t.record.LongVal = 8;
    return t;
}
tLecomTelegram Ack() {
    tLecomTelegram t = Telegram(false, lkRead, lvString, tCheck::None);
    t.record.StrVal.Assign("\x06");
    return t;
}
tLecomTelegram BadWord() {
    tLecomTelegram t = Telegram(false, lkWrite, lvWord, tCheck::Bad);
    t.record.WordVal = 10;
    t.fault = "BCC Error";
    return t;
}
tPrtFrame Broken() {
    tPrtFrame frame;
    frame.destination = 2;
    frame.fault = "Error ETX";
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Items, DecodedLine,
    ::testing::Values(TextCase{"GoodFrameHex", Item(Frame(tCheck::Good, {'a', 'b'})),
                               tDataFormat::Hex, "PRT from 1 to 2, length 2, CRC good: $61 $62"},
                      TextCase{"GoodFrameAscii", Item(Frame(tCheck::Good, {'a', '\r'})),
                               tDataFormat::Ascii, "PRT from 1 to 2, length 2, CRC good: a\\r"},
                      TextCase{"BadCrcDec", Item(Frame(tCheck::Bad, {'a'}, "CRC Error")),
                               tDataFormat::Dec, "PRT from 1 to 2, length 1, CRC bad: 97"},
                      TextCase{"BrokenFrameShowsItsBytes", Item(Broken(), {0x10, 0x01, 0x02}),
                               tDataFormat::Hex, "PRT broken (Error ETX): to 2; bytes $10 $01 $02"},
                      TextCase{"ReadRequest", Item(Telegram(true, lkRead, lvString, tCheck::None)),
                               tDataFormat::Hex, "LECOM node 2 Read   Code:7  SubCode:3"},
                      TextCase{"OctalWriteShowsItsValue", Item(OctalWrite()), tDataFormat::Hex,
                               "LECOM node 2 Write   Code:7  SubCode:3  OktString 8, BCC good"},
                      TextCase{"Ack", Item(Ack()), tDataFormat::Hex, "LECOM Reply: ACK"},
                      TextCase{"ReplyWithWrongBcc", Item(BadWord()), tDataFormat::Hex,
                               "LECOM Reply  Code:7  SubCode:3  Word 10, BCC bad"},
                      TextCase{"AtResult", Item(tAtItem{tAtKind::Result, "OK", "ATZ"}),
                               tDataFormat::Hex, "AT result OK (ATZ)"},
                      TextCase{"AtCommand", Item(tAtItem{tAtKind::Command, "AT+CMGF=0", ""}),
                               tDataFormat::Hex, "AT command AT+CMGF=0"},
                      TextCase{"AtPrompt", Item(tAtItem{tAtKind::Prompt, "> ", ""}),
                               tDataFormat::Hex, "AT prompt"},
                      TextCase{"AtData", Item(tAtItem{tAtKind::Data, "", ""}, {'h', 'i'}),
                               tDataFormat::Ascii, "AT data: hi"},
                      TextCase{"NoFrame", Item(tNoFrame{}, {0x00, 0xFF}), tDataFormat::Hex,
                               "no frame: $00 $FF"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab
