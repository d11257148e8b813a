#pragma once
// What the decoders made of a link, written for the commands that show one
// (decode, spy): a line a person reads, or a JSON object per item.

#include <nlohmann/json.hpp>

#include <string>

#include "channels/decode/LinkDecoder.h"
#include "text/ByteText.h"

namespace wirelab::cli {

// "12.000345 A PRT from 1 to 2, length 3, CRC good: $61 $62 $63"; without the time
// when stamps is false. Bytes read as they are show in format.
std::string ItemLine(const tLinkItem& item, tDataFormat format, bool stamps);

// {"t_us":12000345,"side":"A","kind":"prt",...,"bytes":"100102..."}: the fields of
// docs/spy.md.
nlohmann::ordered_json ItemJson(const tLinkItem& item);

// The decoder named by an option value ("prt", "LECOM"); what to say when none is.
std::optional<tDecoderKind> DecoderOption(const std::string& name, std::string& error);

}  // namespace wirelab::cli
