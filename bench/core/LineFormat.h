#pragma once
// The lines of a channel's list as rows: what arrived or went (the bytes, kept
// so that a row can be drawn again in another data format) or a note of the
// bench, with the time the row began.

#include <cstdint>
#include <string>

#include "bench/core/DisplayOptions.h"

namespace wirelab {

enum class tRowKind : std::uint8_t {
    Note,      // a line of the bench: an error, a warning
    Received,  // data that arrived
    Sent,      // data that went, marked "TX "
};

struct tListRow {
    tRowKind kind = tRowKind::Note;
    // The bytes are raw data drawn in the data format; otherwise a text shown as it is.
    bool raw = false;
    std::string bytes;
    std::int64_t timeOfDayMs = 0;      // local time the row began
    std::int64_t sincePreviousMs = 0;  // since the previous row of the same list began
};

// "[12:34:56.789] " or "[+120 ms] "; "" when time stamps are off.
std::string TimeStampText(const tListRow& row, tTimeStamps stamps);

// The row as the list shows it: its time stamp, "TX " for a sent row, then the
// raw bytes in the data format (DataFormat's values) or the text, that part
// cut to kLineLength characters.
std::string RowText(const tListRow& row, std::uint8_t format, tTimeStamps stamps);

}  // namespace wirelab
