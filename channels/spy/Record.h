// The record of a link: what came from each side, when, and what went wrong on
// the way, as lines of text (docs/record-format.md). The spy writes it, the
// decoders and a replay read it.
//
//   wirelab-record 1
//   # a: NAM=COM DEV='/dev/ttyUSB0' BD=9600 LRB=1000
//   A 0 10 01 02 01 00 00 6D B8 10 03
//   B 1520 06
//   ! 2000 B refused 12 bytes: Error in COM "Global Error"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wirelab {

// The two sides of a link: a spy's A and B; a record of one channel keeps what it
// received as A and what it sent as B.
enum class tSide : std::uint8_t { A = 0, B = 1 };

constexpr tSide Other(tSide side) {
    return side == tSide::A ? tSide::B : tSide::A;
}
constexpr char SideLetter(tSide side) {
    return side == tSide::A ? 'A' : 'B';
}

struct tRecordLine {
    enum class tKind : std::uint8_t {
        Data,  // bytes that came from side
        Note,  // something about side: a refusal, a receive error
    };
    tKind kind = tKind::Data;
    tSide side = tSide::A;
    std::uint64_t timeUs = 0;  // from the first byte of the record
    std::vector<std::uint8_t> bytes;
    std::string text;  // of a note; one line
};

// The first line of every record.
inline constexpr std::string_view kRecordMagic = "wirelab-record 1";

// The lines as written, each with its line feed.
std::string RecordHeader();
std::string RecordComment(std::string_view text);  // "# " and text
std::string RecordText(const tRecordLine& line);

// Reads a record a line at a time (without its line feed). Comments and empty
// lines give nothing; a malformed line gives nothing and sets the error.
class tRecordReader {
public:
    // Whether text begins as a record does.
    static bool IsRecord(std::string_view text);

    std::optional<tRecordLine> Line(std::string_view text);
    // "line 3: time 12x is no number"; "" while every line was good.
    const std::string& Error() const { return error_; }

private:
    std::nullopt_t Fail(const std::string& why);

    std::size_t number_ = 0;  // of the line read last
    bool headerSeen_ = false;
    std::uint64_t lastTime_ = 0;
    std::string error_;
};

}  // namespace wirelab
