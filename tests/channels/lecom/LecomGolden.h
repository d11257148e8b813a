// LECOM telegrams on the wire, each byte with its meaning: what the layer sends
// for a record, as master (requests to node 2) or slave (replies), and what every
// reader of telegrams must make of it again.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "channels/lecom/LecomMsg.h"
#include "tests/channels/lecom/LecomRecords.h"

namespace wirelab::lecomtest {

// What the layer sent when it sent nothing at all.
inline const std::string kNothingSent = "(nothing)";

struct SendCase {
    const char* name;
    bool master;
    bool extended;
    tLecomMsg msg;
    std::string wire;
};
inline void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case: name, sent by the master, extended codes (SCD=ON), record, telegram.
inline const std::vector<SendCase> kTelegrams = {
    SendCase{"ReadRequest",
             true,
             false,
             Msg(7, lkRead),
             {EOT,       // a request begins
              '0', '2',  // node 2
              '0', '7',  // code 7
              ENQ}},     // read
    SendCase{"ReadRequestSubcodeNotSent",
             true,
             false,
             Extended(Msg(7, lkRead), 3),
             {EOT, '0', '2', '0', '7', ENQ}},
    SendCase{"ReadRequestExtended",
             true,
             true,
             Extended(Msg(7, lkRead), 3),
             {EOT, '0', '2',       // node 2
              '!',                 // extended code form
              '0', '0', '0', '7',  // code 0x0007
              '0', '3',            // subcode 3
              ENQ}},
    SendCase{"WriteWord",
             true,
             false,
             Word(0x5678),
             {EOT, '0', '2',       // node 2
              STX,                 // the block begins; the BCC starts from 0
              '0', '7',            // code 7
              'H',                 // hexadecimal value
              '5', '6', '7', '8',  // 0x5678, four digits: a Word
              ETX,                 // the block ends (covered by the BCC)
              0x40}},              // BCC: 30^37^48^35^36^37^38^03
    SendCase{"WriteWordExtended",
             true,
             true,
             Extended(Word(0x5678), 3),
             {EOT, '0', '2', STX, '!', '0', '0', '0', '7', '0', '3', 'H', '5', '6', '7', '8', ETX,
              0x62}},
    SendCase{"WriteReal",
             true,
             false,
             Real(1.5),
             {EOT, '0', '2', STX, '0', '7', '1', '.', '5', ETX, 0x2E}},
    SendCase{"WriteByte",
             true,
             false,
             Byte(10),
             {EOT, '0', '2', STX, '0', '7', 'H', '0', 'A', ETX, 0x3D}},
    SendCase{
        "WriteLong",
        true,
        false,
        Long(-1),
        {EOT, '0', '2', STX, '0', '7', 'H', 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'F', ETX, 0x4C}},
    SendCase{"WriteString",
             true,
             false,
             Str("abc"),
             {EOT, '0', '2', STX, '0', '7', 'S', 'a', 'b', 'c', ETX, 0x37}},
    SendCase{"WriteOktStr",
             true,
             false,
             Long(8, lvOktStr),
             {EOT, '0', '2', STX, '0', '7',  // node 2, code 7
              'O',                           // octal value
              '0', '1',                      // 8 is octal 10, least digit first
              ETX, 0x4A}},
    SendCase{"OtherKindSendsAddressOnly", true, false, Msg(7, 2), {EOT, '0', '2'}},
    SendCase{"ReplyWithValue",
             false,
             false,
             Word(0x5678),
             {STX, '0', '7', 'H', '5', '6', '7', '8', ETX, 0x40}},
    SendCase{"ReplyExtended",
             false,
             true,
             Extended(Word(0x5678), 3),
             {STX, '!', '0', '0', '0', '7', '0', '3', 'H', '5', '6', '7', '8', ETX, 0x62}},
    SendCase{"ReplyEmptyIsUnknownCode", false, false, Str("", 7, lkRead), {STX, '0', '7', EOT}},
    SendCase{"ReplyUnknownCode", false, false, Control(EOT), {STX, '0', '7', EOT}},
    SendCase{"ReplyAck", false, false, Control(ACK), {ACK}},
    SendCase{
        "ReplyAckWhateverTheCode", false, true, Str(std::string(1, ACK), 65535, lkRead), {ACK}},
    SendCase{"ReplyNak", false, false, Control(NAK), {NAK}},
    SendCase{"ReplyError",
             false,
             false,
             Control('?'),
             {STX,          // a reply has no address
              '0', '7',     // code 7
              '?',          // error reply
              ETX, 0x3B}},  // BCC: 30^37^3F^03
    // Not even a send of length 0 reaches the layer below: a LECOM layer
    // there would take it for a record handed to it.
    SendCase{"ReplyOtherCharacterSendsNothing", false, false, Control('x'), kNothingSent},
    SendCase{"ReplyOtherKindSendsNothing", false, false, Msg(7, 2), kNothingSent}};

// The bytes a case puts on the line.
inline std::string WireOf(const SendCase& c) {
    return c.wire == kNothingSent ? std::string() : c.wire;
}

}  // namespace wirelab::lecomtest
