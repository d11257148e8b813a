#pragma once
// The messages of a link test: a sequence number and a random payload under a
// checksum of their own, so that loss, duplication and damage show up end to
// end whatever the layers in between do.
//
//   offset 0   'W' 'L'            marks the start of a record
//          2   payload length     16 bits, low byte first
//          4   sequence number    32 bits, low byte first
//          8   payload
//   8 + n      checksum           32-bit FNV-1a of everything before it, low byte first

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wirelab::cli {

inline constexpr std::size_t kRecordOverhead = 12;

std::vector<std::uint8_t> MakeRecord(std::uint32_t sequence, std::span<const std::uint8_t> payload);

struct tRecord {
    std::uint32_t sequence;
    std::size_t payload;  // bytes
};

// One whole message of a packet stack: the record it holds, or nothing when it
// is no intact record.
std::optional<tRecord> ReadRecord(std::span<const std::uint8_t> message);

// Records out of a byte stream, which has no message bounds: a start mark
// whose checksum fails counts as damage, and reading goes on at the next byte.
class tRecordStream {
public:
    // longest: the largest payload the test sends; a longer length is damage.
    explicit tRecordStream(std::size_t longest) : longest_(longest) {}

    void Add(std::span<const std::uint8_t> bytes);
    // The next intact record, when one is complete.
    std::optional<tRecord> Next();
    // The stream ended: bytes that can no longer complete a record are damage.
    void Finish() { finished_ = true; }
    // Damaged records and runs of bytes that are no record, so far.
    int Damaged() const { return damaged_; }

private:
    void Skip(std::size_t count);

    std::size_t longest_;
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
    int damaged_ = 0;
    bool inGarbage_ = false;
    bool finished_ = false;
};

}  // namespace wirelab::cli
