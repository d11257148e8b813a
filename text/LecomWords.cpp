#include "text/LecomWords.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "channels/core/Tokenizer.h"
#include "text/Escapes.h"

namespace wirelab {

namespace {

// The words of a line; the rest of it from a given word on.
class tWords {
public:
    explicit tWords(std::string_view line) : line_(line) {
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && line[i] == ' ') ++i;
            if (i >= line.size()) break;
            const std::size_t end = std::min(line.find(' ', i), line.size());
            starts_.push_back(i);
            words_.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    std::size_t Count() const { return words_.size(); }
    std::string Word(std::size_t n) const { return n < words_.size() ? UpCase(words_[n]) : ""; }
    std::string_view Raw(std::size_t n) const {
        return n < words_.size() ? std::string_view(words_[n]) : std::string_view();
    }
    std::string_view RestFrom(std::size_t n) const {
        return n < starts_.size() ? line_.substr(starts_[n]) : std::string_view();
    }

private:
    std::string_view line_;
    std::vector<std::size_t> starts_;
    std::vector<std::string> words_;
};

// A decimal number, or hexadecimal after $ or 0x, within [low, high].
std::optional<std::int64_t> Number(std::string_view word, std::int64_t low, std::int64_t high) {
    bool negative = false;
    if (word.starts_with('-')) {
        negative = true;
        word.remove_prefix(1);
    }
    int base = 10;
    if (word.starts_with('$')) {
        base = 16;
        word.remove_prefix(1);
    } else if (word.starts_with("0x") || word.starts_with("0X")) {
        base = 16;
        word.remove_prefix(2);
    }
    std::int64_t value = 0;
    const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (word.empty() || fault != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

struct tValueType {
    const char* word;
    std::uint8_t type;
    std::int64_t low, high;  // integer types
};

constexpr tValueType kValueTypes[] = {
    {"REAL", lvReal, 0, 0},
    {"BYTE", lvByte, 0, 255},
    {"WORD", lvWord, 0, 65535},
    {"LONG", lvLong, std::numeric_limits<std::int32_t>::min(),
     std::numeric_limits<std::int32_t>::max()},
    {"STRING", lvString, 0, 0},
    {"OKTSTR", lvOktStr, 0, std::numeric_limits<std::int32_t>::max()},
};

// Code and optional subcode from word 0 on; the index of the next word.
std::optional<std::string> Codes(const tWords& words, std::string_view what, tLecomMsg& msg,
                                 std::size_t& next) {
    const auto code = Number(words.Raw(0), 0, 65535);
    if (!code) return "a code from 0 to 65535 must follow " + std::string(what);
    msg.Code = static_cast<std::uint16_t>(*code);
    msg.SubCode = 0;
    next = 1;
    // A word that begins with a letter is the type: the subcode was left out.
    const std::string_view second = words.Raw(1);
    if (second.empty() || std::isalpha(static_cast<unsigned char>(second[0])) != 0)
        return std::nullopt;
    const auto sub = Number(second, 0, 255);
    if (!sub) return std::string("the subcode must be 0 to 255");
    msg.SubCode = static_cast<std::uint8_t>(*sub);
    next = 2;
    return std::nullopt;
}

std::optional<std::string> Value(const tWords& words, std::size_t at, tLecomMsg& msg) {
    const std::string typeWord = words.Word(at);
    const tValueType* type = nullptr;
    for (const tValueType& candidate : kValueTypes)
        if (typeWord == candidate.word) type = &candidate;
    if (type == nullptr)
        return std::string("a type must follow the code: real, byte, word, long, string or oktstr");
    msg.Kind = lkWrite;
    msg.ValType = type->type;
    if (type->type == lvString) {
        std::string text;
        if (const auto fault = ParseEscapes(words.RestFrom(at + 1), text))
            return "the string: " + fault->reason;
        if (text.size() > tLecomStr::kMax)
            return std::string("a string holds at most 15 characters");
        msg.StrVal.Assign(text);
        return std::nullopt;
    }
    if (words.Count() != at + 2) return std::string("one value must follow the type");
    const std::string_view value = words.Raw(at + 1);
    if (type->type == lvReal) {
        double real = 0;
        const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), real);
        if (fault != std::errc() || end != value.data() + value.size())
            return "'" + std::string(value) + "' is no real number";
        msg.RealVal = real;
        return std::nullopt;
    }
    const auto number = Number(value, type->low, type->high);
    if (!number)
        return "the value must be a number from " + std::to_string(type->low) + " to " +
               std::to_string(type->high);
    if (type->type == lvByte) msg.ByteVal = static_cast<std::uint8_t>(*number);
    if (type->type == lvWord) msg.WordVal = static_cast<std::uint16_t>(*number);
    if (type->type == lvLong || type->type == lvOktStr)
        msg.LongVal = static_cast<std::int32_t>(*number);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadLecomCode(std::string_view words, std::string_view what,
                                         tLecomMsg& msg) {
    const tWords split(words);
    std::size_t next = 0;
    if (auto error = Codes(split, what, msg, next)) return error;
    if (next == split.Count()) return std::nullopt;
    return std::string(what) + " takes only a code and a subcode";
}

std::optional<std::string> ReadLecomValue(std::string_view words, std::string_view what,
                                          tLecomMsg& msg) {
    const tWords split(words);
    std::size_t next = 0;
    if (auto error = Codes(split, what, msg, next)) return error;
    return Value(split, next, msg);
}

std::string LecomValueWords(const tLecomMsg& msg) {
    std::string words = std::to_string(msg.Code) + " " + std::to_string(msg.SubCode) + " ";
    switch (msg.ValType) {
        case lvReal: {
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, msg.RealVal).ptr;
            return words + "real " + std::string(text, end);
        }
        case lvByte:
            return words + "byte " + std::to_string(msg.ByteVal);
        case lvWord:
            return words + "word " + std::to_string(msg.WordVal);
        case lvLong:
            return words + "long " + std::to_string(msg.LongVal);
        case lvOktStr:
            return words + "oktstr " + std::to_string(msg.LongVal);
        default:
            return words + "string " + EscapedText(msg.StrVal.View());
    }
}

}  // namespace wirelab
