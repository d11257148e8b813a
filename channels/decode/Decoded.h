// What a passive decoder makes of a byte stream: items in the order of their
// first byte, each with the bytes it was read from, so that every byte of the
// stream shows up exactly once, in a frame, a telegram, an AT line, or as a
// byte that belongs to none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "channels/lecom/LecomMsg.h"

namespace wirelab {

// A checksum carried by the bytes: checked and found right or wrong, or not
// carried (or not reached before the frame broke).
enum class tCheck : std::uint8_t { None, Good, Bad };

// Bytes that no frame, telegram or line took.
struct tNoFrame {};

// A framed packet as the packet layer's receiver read it. A frame that broke
// keeps the fields read before the break.
struct tPrtFrame {
    std::optional<std::uint8_t> destination;
    std::optional<std::uint8_t> source;
    std::optional<std::uint16_t> length;
    std::vector<std::uint8_t> payload;  // the message, when it was read whole
    tCheck crc = tCheck::None;
    std::string fault;  // why the frame is not good, in the layer's words; "" for a good one
};

// A LECOM telegram as the LECOM layer's receivers read it: a request (what a
// slave takes) or a reply (what a master takes).
struct tLecomTelegram {
    bool request = false;
    std::uint8_t node = 0;  // the address of a request
    tLecomMsg record{};
    tCheck bcc = tCheck::None;
    std::string fault;  // the layer's text of the receive code; "" when none
};

// One line of an AT dialogue, or a stretch of it that is no line.
enum class tAtKind : std::uint8_t {
    Command,      // a command line of the terminal ("ATD5550100")
    Echo,         // the modem repeating a command
    Answer,       // an information line of the modem ("+CSQ: 20,99")
    Result,       // a final result code ("OK", "CONNECT 9600", "+CME ERROR: 10")
    Unsolicited,  // a line of the modem while no command waits ("RING", "+CMTI: ...")
    Prompt,       // the modem asks for the text of a message ("> ")
    Text,         // what the terminal typed after the prompt, up to Ctrl-Z or Esc
    Escape,       // "+++": back to command mode
    Data,         // bytes on line, between CONNECT and the end of the call
};

struct tAtItem {
    tAtKind kind = tAtKind::Data;
    std::string text;     // the line without its line ends; empty for data
    std::string command;  // with a result: the command it answers, if one was seen
};

struct tDecoded {
    std::uint64_t timeUs = 0;         // when its first byte came
    std::vector<std::uint8_t> bytes;  // as they were on the line
    std::variant<tNoFrame, tPrtFrame, tLecomTelegram, tAtItem> what;
};

}  // namespace wirelab
