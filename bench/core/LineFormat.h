#pragma once
// The lines of a channel's list as rows: what arrived or went (the bytes, kept
// so that a row can be drawn again in another data format) or a note of the
// bench, with the time the row began. A row shows on as many lines as its
// data needs: nothing of it is ever cut off.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    std::int64_t epochMs = 0;          // the same instant since 1970 (UTC), for dated stamps
};

// The list's data formats: DataFormat's 0 ASCII, 1 Hex, 2 Dec, and the hex
// dump, 16 bytes a line with their offset, in hex and as text.
inline constexpr std::uint8_t kHexDumpFormat = 3;
inline constexpr std::uint8_t kDataFormatCount = 4;
// Whether messages are typed as hex bytes in this format (the hex entry option).
constexpr bool HexFormat(std::uint8_t format) {
    return format == 1 || format == kHexDumpFormat;
}

// The first line of a row and every line after it that goes on with it; a
// continuation begins under the data with this mark.
inline constexpr char kContinuationMark = '\xBB';  // "»"

// "[12:34:56.789] ", "[2024-05-17T12:34:56.789] " or "[+120 ms] "; "" when
// time stamps are off.
std::string TimeStampText(const tListRow& row, tTimeStamps stamps);

// The row as the list shows it, line by line: the time stamp and "TX " for a
// sent row on the first line, then the raw bytes in the data format or the
// text, at most kLineLength characters of it a line; a value or an escape is
// never cut in two. In the hex dump each line holds 16 bytes.
std::vector<std::string> RowLines(const tListRow& row, std::uint8_t format, tTimeStamps stamps);
// How many lines RowLines gives, without making them.
std::size_t RowLineCount(const tListRow& row, std::uint8_t format);
// The lines of RowLines, each but the last followed by a line feed.
std::string RowText(const tListRow& row, std::uint8_t format, tTimeStamps stamps);

}  // namespace wirelab
