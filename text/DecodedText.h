#pragma once
// What a passive decoder made of a byte stream, as one line a person reads:
// the fields of a frame, telegram or AT line, and the bytes that belong to no
// frame, shared by the bench and wirelab-cli.

#include <string>

#include "channels/decode/Decoded.h"
#include "text/ByteText.h"

namespace wirelab {

// "PRT from 1 to 2, length 3, CRC good: $61 $62 $63", "LECOM node 2 Read   Code:7
// SubCode:0", "AT result OK (ATZ)", "no frame: $78"; payloads, data and bytes of no
// frame in format.
std::string DecodedText(const tDecoded& item, tDataFormat format);

// "good", "bad", or "" for a check the bytes do not carry.
const char* CheckText(tCheck check);

// "command", "echo", "answer", "result", "unsolicited", "prompt", "text", "escape", "data".
const char* AtKindText(tAtKind kind);

}  // namespace wirelab
