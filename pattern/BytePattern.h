#pragma once
// A regular expression matched against raw bytes: every byte is one
// character (0x00..0xFF), whatever the bytes spell. Matching takes time in
// proportion to the bytes scanned and never recurses, so a long stream
// without the expected text costs a scan, not the program.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace wirelab {

// Where a match lies in the bytes searched: the whole match and each group
// (group 0 is the whole match; a group that took part in no match is empty
// with begin npos).
struct tByteMatch {
    struct tSpan {
        std::size_t begin = std::string_view::npos;
        std::size_t end = std::string_view::npos;
    };
    std::vector<tSpan> groups;

    std::size_t Begin() const { return groups.front().begin; }
    std::size_t End() const { return groups.front().end; }
};

class tBytePattern {
public:
    // The expression compiled; nullptr with reason ("missing ): a(b",
    // "bad repetition operator: {99999}") when it cannot be taken.
    static std::unique_ptr<tBytePattern> Compile(std::string_view expression, std::string& reason);
    // A pattern that matches exactly these bytes, whatever they are.
    static std::unique_ptr<tBytePattern> Literal(std::string_view bytes);
    ~tBytePattern();
    tBytePattern(const tBytePattern&) = delete;
    tBytePattern& operator=(const tBytePattern&) = delete;

    // Where the leftmost match in bytes ends, or npos when there is none.
    std::size_t MatchEnd(std::string_view bytes) const;
    // The leftmost match with its groups; whole: only a match of all the bytes.
    std::optional<tByteMatch> Search(std::string_view bytes, bool whole = false) const;
    // The number of groups the expression has (not counting the whole match).
    int Groups() const;
    const std::string& Expression() const { return expression_; }

private:
    tBytePattern(std::string expression, std::unique_ptr<re2::RE2> compiled);

    std::string expression_;
    std::unique_ptr<re2::RE2> compiled_;
};

}  // namespace wirelab
