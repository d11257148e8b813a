#pragma once
// The options a bench channel has beyond the original bench: each is off by
// default, so a channel left at its defaults behaves as before. Plain fields,
// so that they can be stored and restored as they are.

#include <cstdint>

#include "bench/core/EntryText.h"
#include "bench/core/LineFormat.h"
#include "bench/core/MessageText.h"

namespace wirelab {

struct tChannelOptions {
    bool Escapes = false;   // the raw message is read with C-style escapes
    bool HexEntry = false;  // the raw message is typed as hex bytes while the data format is Hex
    tLineEnding Ending = tLineEnding::None;  // appended to every raw message sent
    bool Repeat = false;  // a raw message sent goes out again every RepeatMs until an error
    std::int32_t RepeatMs = 1000;  // kRepeatMsMin..kRepeatMsMax
    bool LogModemLines = false;    // each change of CTS, DSR, RI or DCD adds a line to the list
    bool Reconnect = false;        // the stack is built again when its hardware comes back

    bool operator==(const tChannelOptions&) const = default;
};

// The interval of a repeated send, in milliseconds.
inline constexpr std::int32_t kRepeatMsMin = 10;
inline constexpr std::int32_t kRepeatMsMax = 3'600'000;

// How the raw message is read under these options and the data format
// (DataFormat): hex entry is in force only while the data format is Hex or the
// hex dump, and then takes the place of escapes.
inline tEntryMode EntryModeOf(const tChannelOptions& options, std::uint8_t dataFormat) {
    if (options.HexEntry && HexFormat(dataFormat)) return tEntryMode::Hex;
    return options.Escapes ? tEntryMode::Escapes : tEntryMode::Text;
}

}  // namespace wirelab
