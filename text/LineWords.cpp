#include "text/LineWords.h"

#include <charconv>
#include <cmath>

#include "text/Escapes.h"

namespace wirelab {

namespace {

constexpr double kLongestMs = 3'600'000;  // one hour

}  // namespace

void tLineReader::SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
}

bool tLineReader::AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
}

std::size_t tLineReader::Column() {
    SkipBlanks();
    return pos_ + 1;
}

std::string_view tLineReader::Peek() {
    SkipBlanks();
    const std::size_t end = text_.find_first_of(" \t", pos_);
    return text_.substr(pos_, end == std::string_view::npos ? text_.size() - pos_ : end - pos_);
}

std::string tLineReader::Word() {
    const std::string_view word = Peek();
    pos_ += word.size();
    return std::string(word);
}

std::string tLineReader::Rest() {
    SkipBlanks();
    std::string_view rest = text_.substr(pos_);
    pos_ = text_.size();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    return std::string(rest);
}

bool tLineReader::Quoted(std::string& inner) {
    SkipBlanks();
    std::size_t end = pos_ + 1;
    while (end < text_.size() && text_[end] != '"') end += text_[end] == '\\' ? 2 : 1;
    if (end >= text_.size()) return false;
    inner = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    return true;
}

bool tLineReader::Slashed(std::string& inner) {
    SkipBlanks();
    const std::size_t end = text_.rfind('/');
    if (end == std::string_view::npos || end <= pos_) return false;
    inner = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    return true;
}

std::optional<std::chrono::milliseconds> Duration(std::string_view word) {
    double scale = 0;
    if (word.ends_with("ms")) {
        scale = 1;
        word.remove_suffix(2);
    } else if (word.ends_with("s")) {
        scale = 1000;
        word.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    const double ms = value * scale;
    if (!(ms >= 0 && ms <= kLongestMs)) return std::nullopt;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(ms)));
}

std::string DurationRefusal(std::string_view word) {
    return "'" + std::string(word) + "' is no duration (write 500ms or 2s, at most 3600s)";
}

std::optional<std::string> ReadData(tLineReader& reader, std::string& bytes,
                                    std::string_view stop) {
    const std::size_t column = reader.Column();
    if (reader.Peek().starts_with("\"")) {
        std::string inner;
        if (!reader.Quoted(inner))
            return "the text at column " + std::to_string(column) + " has no closing quote";
        if (const auto error = ParseEscapes(inner, bytes))
            return "column " + std::to_string(column + error->position) + ": " + error->reason;
        return std::nullopt;
    }
    if (reader.Peek() != "hex")
        return "expected a \"quoted text\" or hex and bytes at column " + std::to_string(column);
    reader.Word();
    const std::size_t first = reader.Column();
    std::string groups;
    while (!reader.AtEnd() && reader.Peek() != stop) groups += reader.Word() + " ";
    if (const auto error = ParseHexBytes(groups, bytes))
        return "hex bytes: " + error->reason + " (group at column " +
               std::to_string(first + error->position - 1) + ")";
    if (bytes.empty()) return std::string("hex needs at least one byte");
    return std::nullopt;
}

}  // namespace wirelab
