// Both directions of a link read by decoders of the user's choice: a record
// (the spy's, or one read from a file) goes in line by line, what each
// direction's decoder made of its bytes comes out as it completes, with the
// record's notes where they came.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/decode/Decoder.h"
#include "channels/spy/Record.h"

namespace wirelab {

// What a direction is read as: bytes as they are, or one of the decoders.
enum class tDecoderKind : std::uint8_t { Raw, Prt, Lecom, At };

// "raw", "prt", "lecom", "at".
const char* DecoderKindName(tDecoderKind kind);
// The kind of a name as DecoderKindName gives it (in any case); none for another.
std::optional<tDecoderKind> DecoderKindOf(std::string_view name);

struct tLinkItem {
    enum class tKind : std::uint8_t {
        Decoded,  // what a decoder made of bytes
        Raw,      // bytes of a direction read as they are (decoded holds them as tNoFrame)
        Note,     // a note of the record
    };
    tKind kind = tKind::Raw;
    tSide side = tSide::A;
    tDecoded decoded;  // its time for all three
    std::string note;
};

class tLinkDecoder {
public:
    // The bytes from A and from B read as the kinds say; two AT decoders share one
    // dialogue. Needs the registry (ChnStartUp) for the protocol decoders.
    tLinkDecoder(tDecoderKind fromA, tDecoderKind fromB);
    ~tLinkDecoder();
    tLinkDecoder(const tLinkDecoder&) = delete;
    tLinkDecoder& operator=(const tLinkDecoder&) = delete;

    // "" when every decoder runs, else why one does not.
    const std::string& Failure() const { return failure_; }
    tDecoderKind Kind(tSide side) const { return kinds_[Index(side)]; }

    void Line(const tRecordLine& line);
    // The record has ended: what is under way comes out as it is.
    void Finish();
    // The items that came out since the last Take, in the order they completed.
    std::vector<tLinkItem> Take() { return std::exchange(out_, {}); }

private:
    static std::size_t Index(tSide side) { return static_cast<std::size_t>(side); }
    void Collect(tSide side);

    tDecoderKind kinds_[2];
    std::unique_ptr<tDecoder> decoders_[2];  // none for Raw
    std::string failure_;
    std::vector<tLinkItem> out_;
};

}  // namespace wirelab
