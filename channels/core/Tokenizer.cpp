#include "channels/core/Tokenizer.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace wirelab {

int KeyIndex(std::string_view key, std::string_view list) {
    if (key.empty()) return 0;
    const std::size_t bar = list.find('|');
    if (bar == std::string_view::npos || bar == 0) return 0;
    const std::size_t width = bar;
    std::string field(key.substr(0, width));
    field.resize(width, ' ');
    int index = 1;
    for (std::size_t start = 0; start < list.size(); start += width + 1, ++index) {
        if (list.substr(start, width) == field) return index;
    }
    return 0;
}

std::string IntText(std::int32_t n) {
    return std::to_string(n);
}

std::string UpCase(std::string_view text) {
    std::string up(text);
    for (char& c : up) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return up;
}

void tCmd::SetText(std::string_view text) {
    text_.assign(text);
    pos_ = 0;
    separators_.reset();
    for (int c = 0; c <= 32; ++c) separators_.set(c);
    separators_.set('=');
}

void tCmd::SkipSeparators() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
}

std::string tCmd::NextWord() {
    SkipSeparators();
    if (pos_ >= text_.size()) return {};
    if (text_[pos_] == '|') {
        ++pos_;
        return "|";
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSeparator(text_[pos_]) && text_[pos_] != '|') ++pos_;
    return text_.substr(start, std::min(pos_ - start, kWordLength));
}

std::string tCmd::NextQuoted() {
    std::size_t open = text_.find('\'', pos_);
    if (open == std::string::npos) return {};
    std::size_t scan = open + 1;
    for (;;) {
        const std::size_t close = text_.find('\'', scan);
        if (close == std::string::npos) return {};
        if (close + 1 < text_.size() && text_[close + 1] == '\'') {
            text_.erase(close + 1, 1);  // a doubled quote stands for one
            scan = close + 1;
            continue;
        }
        pos_ = close + 1;
        return text_.substr(open + 1, std::min(close - open - 1, kQuotedLength));
    }
}

std::string tCmd::NextItem() {
    for (;;) {
        SkipSeparators();
        if (pos_ >= text_.size()) return {};
        const char c = text_[pos_];
        if (c == '{') {
            const std::size_t close = text_.find('}', pos_ + 1);
            if (close == std::string::npos) return {};
            pos_ = close + 1;
            continue;
        }
        if (c == '"' || c == '\'') {
            const std::size_t close = text_.find(c, pos_ + 1);
            if (close == std::string::npos) return {};
            std::string value = text_.substr(pos_ + 1, std::min(close - pos_ - 1, kQuotedLength));
            pos_ = close + 1;
            return value;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsSeparator(text_[pos_])) ++pos_;
        return text_.substr(start, std::min(pos_ - start, kQuotedLength));
    }
}

std::string tCmd::RestText() {
    SkipSeparators();
    std::string rest = text_.substr(pos_);
    pos_ = text_.size();
    return rest;
}

namespace {

// Parses all of digits in the given base into a 64-bit magnitude; false on any
// other character or on more than fits.
bool ParseMagnitude(std::string_view digits, int base, std::uint64_t& magnitude) {
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
    return ec == std::errc() && ptr == end;
}

}  // namespace

void tCmd::NextInt(std::int32_t& value, bool& error) {
    error = true;
    std::string_view word;
    const std::string text = NextWord();
    word = text;
    if (word.empty()) return;
    bool negative = false;
    if (word.front() == '+' || word.front() == '-') {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    int base = 10;
    if (!word.empty() && (word.front() == '$' || word.front() == 'x' || word.front() == 'X')) {
        base = 16;
        word.remove_prefix(1);
    } else if (word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    if (!ParseMagnitude(word, base, magnitude)) return;
    std::int64_t signedValue = 0;
    if (base == 16) {
        // A hexadecimal number is a 32-bit pattern: $FFFFFFFF is -1.
        if (magnitude > std::numeric_limits<std::uint32_t>::max()) return;
        signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    } else {
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return;
        signedValue = static_cast<std::int64_t>(magnitude);
    }
    if (negative) signedValue = -signedValue;
    if (signedValue < std::numeric_limits<std::int32_t>::min() ||
        signedValue > std::numeric_limits<std::int32_t>::max())
        return;
    value = static_cast<std::int32_t>(signedValue);
    error = false;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

bool ReadChoice(tCmd& cmd, std::string_view on, std::string_view off, bool& value) {
    const std::string word = cmd.NextUpWord();
    if (word != on && word != off) return false;
    value = word == on;
    return true;
}

}  // namespace wirelab
