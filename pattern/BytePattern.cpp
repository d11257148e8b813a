#include "pattern/BytePattern.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

namespace wirelab {

namespace {

constexpr std::size_t kMostRepeats = 1000;  // RE2's own bound of a count

bool OverTheBound(std::string_view digits) {
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    digits.remove_prefix(first);
    return digits.size() > 4 || (!digits.empty() && std::stoul(std::string(digits)) > kMostRepeats);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "{n}", "{n,}" or "{n,m}" with a bound over kMostRepeats.
bool OversizedCount(std::string_view inside) {
    const std::size_t comma = inside.find(',');
    const std::string_view low = inside.substr(0, comma);
    const std::string_view high =
        comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
    if (low.empty() || !AllDigits(low) || !AllDigits(high)) return false;
    return OverTheBound(low) || OverTheBound(high);
}

// RE2 reads a count too long for its number parser as literal text. Whoever
// wrote one meant a repetition, so it is refused as a count over the bound;
// the braces of a class or after a backslash stay literal.
std::optional<std::string> UnreadableCount(std::string_view expression) {
    bool inClass = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
            // A ']' first in a class is one of its characters.
            if (i + 1 < expression.size() && expression[i + 1] == '^') ++i;
            if (i + 1 < expression.size() && expression[i + 1] == ']') ++i;
        } else if (c == '{') {
            const std::size_t close = expression.find('}', i);
            if (close == std::string_view::npos) return std::nullopt;
            if (OversizedCount(expression.substr(i + 1, close - i - 1)))
                return std::string(expression.substr(i, close - i + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

tBytePattern::tBytePattern(std::string expression, std::unique_ptr<re2::RE2> compiled)
    : expression_(std::move(expression)), compiled_(std::move(compiled)) {}

tBytePattern::~tBytePattern() = default;

std::unique_ptr<tBytePattern> tBytePattern::Compile(std::string_view expression,
                                                    std::string& reason) {
    re2::RE2::Options options;
    // Latin-1: one character per byte, so \xFF is the byte 0xFF and a byte
    // that is no UTF-8 still matches '.'.
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    auto compiled =
        std::make_unique<re2::RE2>(re2::StringPiece(expression.data(), expression.size()), options);
    if (!compiled->ok()) {
        reason = compiled->error();
        return nullptr;
    }
    if (const auto count = UnreadableCount(expression)) {
        reason = "invalid repetition size: " + *count;
        return nullptr;
    }
    reason.clear();
    return std::unique_ptr<tBytePattern>(
        new tBytePattern(std::string(expression), std::move(compiled)));
}

std::unique_ptr<tBytePattern> tBytePattern::Literal(std::string_view bytes) {
    std::string reason;
    const std::string quoted = re2::RE2::QuoteMeta(re2::StringPiece(bytes.data(), bytes.size()));
    return Compile(quoted, reason);
}

int tBytePattern::Groups() const {
    return compiled_->NumberOfCapturingGroups();
}

std::optional<tByteMatch> tBytePattern::Search(std::string_view bytes, bool whole) const {
    const re2::StringPiece text(bytes.data(), bytes.size());
    std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(Groups()) + 1);
    const re2::RE2::Anchor anchor = whole ? re2::RE2::ANCHOR_BOTH : re2::RE2::UNANCHORED;
    if (!compiled_->Match(text, 0, text.size(), anchor, pieces.data(),
                          static_cast<int>(pieces.size())))
        return std::nullopt;
    tByteMatch match;
    match.groups.resize(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].data() == nullptr) continue;
        match.groups[i].begin = static_cast<std::size_t>(pieces[i].data() - text.data());
        match.groups[i].end = match.groups[i].begin + pieces[i].size();
    }
    return match;
}

std::size_t tBytePattern::MatchEnd(std::string_view bytes) const {
    const re2::StringPiece text(bytes.data(), bytes.size());
    re2::StringPiece match;
    if (!compiled_->Match(text, 0, text.size(), re2::RE2::UNANCHORED, &match, 1))
        return std::string_view::npos;
    return static_cast<std::size_t>(match.data() - text.data()) + match.size();
}

}  // namespace wirelab
