#pragma once
// A regular expression matched against raw bytes: every byte is one
// character (0x00..0xFF), whatever the bytes spell. Matching takes time in
// proportion to the bytes scanned and never recurses, so a long stream
// without the expected text costs a scan, not the program.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace wirelab {

class tBytePattern {
public:
    // The expression compiled; nullptr with reason ("missing ): a(b",
    // "bad repetition operator: {99999}") when it cannot be taken.
    static std::unique_ptr<tBytePattern> Compile(std::string_view expression, std::string& reason);
    ~tBytePattern();
    tBytePattern(const tBytePattern&) = delete;
    tBytePattern& operator=(const tBytePattern&) = delete;

    // Where the leftmost match in bytes ends, or npos when there is none.
    std::size_t MatchEnd(std::string_view bytes) const;
    const std::string& Expression() const { return expression_; }

private:
    tBytePattern(std::string expression, std::unique_ptr<re2::RE2> compiled);

    std::string expression_;
    std::unique_ptr<re2::RE2> compiled_;
};

}  // namespace wirelab
