#include "cli/LecomLine.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "channels/core/Tokenizer.h"
#include "text/Escapes.h"
#include "text/LecomText.h"

namespace wirelab::cli {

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

// Code and optional subcode from word 1 on; the index of the next word.
bool Codes(const tWords& words, tLecomMsg& msg, std::size_t& next, std::string& error) {
    const auto code = Number(words.Raw(1), 0, 65535);
    if (!code) {
        error = "a code from 0 to 65535 must follow " + std::string(words.Raw(0));
        return false;
    }
    msg.Code = static_cast<std::uint16_t>(*code);
    msg.SubCode = 0;
    next = 2;
    // A word that begins with a letter is the type: the subcode was left out.
    const std::string_view second = words.Raw(2);
    if (second.empty() || std::isalpha(static_cast<unsigned char>(second[0])) != 0) return true;
    const auto sub = Number(second, 0, 255);
    if (!sub) {
        error = "the subcode must be 0 to 255";
        return false;
    }
    msg.SubCode = static_cast<std::uint8_t>(*sub);
    next = 3;
    return true;
}

bool Value(const tWords& words, std::size_t at, tLecomMsg& msg, std::string& error) {
    const std::string typeWord = words.Word(at);
    const tValueType* type = nullptr;
    for (const tValueType& candidate : kValueTypes)
        if (typeWord == candidate.word) type = &candidate;
    if (type == nullptr) {
        error = "a type must follow the code: real, byte, word, long, string or oktstr";
        return false;
    }
    msg.Kind = lkWrite;
    msg.ValType = type->type;
    if (type->type == lvString) {
        std::string text;
        if (const auto fault = ParseEscapes(words.RestFrom(at + 1), text)) {
            error = "the string: " + fault->reason;
            return false;
        }
        if (text.size() > tLecomStr::kMax) {
            error = "a string holds at most 15 characters";
            return false;
        }
        msg.StrVal.Assign(text);
        return true;
    }
    if (words.Count() != at + 2) {
        error = "one value must follow the type";
        return false;
    }
    const std::string_view value = words.Raw(at + 1);
    if (type->type == lvReal) {
        double real = 0;
        const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), real);
        if (fault != std::errc() || end != value.data() + value.size()) {
            error = "'" + std::string(value) + "' is no real number";
            return false;
        }
        msg.RealVal = real;
        return true;
    }
    const auto number = Number(value, type->low, type->high);
    if (!number) {
        error = "the value must be a number from " + std::to_string(type->low) + " to " +
                std::to_string(type->high);
        return false;
    }
    if (type->type == lvByte) msg.ByteVal = static_cast<std::uint8_t>(*number);
    if (type->type == lvWord) msg.WordVal = static_cast<std::uint16_t>(*number);
    if (type->type == lvLong || type->type == lvOktStr)
        msg.LongVal = static_cast<std::int32_t>(*number);
    return true;
}

char ControlCharacter(const std::string& word) {
    if (word == "ACK") return static_cast<char>(lecom::ACK);
    if (word == "NAK") return static_cast<char>(lecom::NAK);
    if (word == "ERR") return '?';
    return 0;
}

}  // namespace

const char* tLecomLines::Forms() const {
    return master_ ? "read CODE [SUBCODE] | write CODE [SUBCODE] TYPE VALUE"
                   : "ack | nak | err | data CODE [SUBCODE] TYPE VALUE";
}

std::optional<tLecomMsg> tLecomLines::Record(std::string_view line, std::string& error) {
    const tWords words(line);
    const std::string command = words.Word(0);
    tLecomMsg msg{};
    std::size_t next = 0;
    if (master_ && (command == "READ" || command == "WRITE")) {
        if (!Codes(words, msg, next, error)) return std::nullopt;
        msg.Kind = lkRead;
        if (command == "READ") {
            if (next == words.Count()) return msg;
            error = "read takes only a code and a subcode";
            return std::nullopt;
        }
        if (!Value(words, next, msg, error)) return std::nullopt;
        return msg;
    }
    if (!master_ && ControlCharacter(command) != 0 && words.Count() == 1) {
        msg = last_;
        msg.Kind = lkRead;
        msg.ValType = lvString;
        msg.StrVal.Assign(std::string(1, ControlCharacter(command)));
        return msg;
    }
    if (!master_ && command == "DATA") {
        if (!Codes(words, msg, next, error) || !Value(words, next, msg, error)) return std::nullopt;
        last_ = msg;
        return msg;
    }
    error = std::string("a ") + (master_ ? "master" : "slave") + " sends " + Forms();
    return std::nullopt;
}

std::string tLecomLines::Show(const tLecomMsg& msg) const {
    return master_ ? LecomMasterLine(msg) : LecomSlaveLine(msg);
}

}  // namespace wirelab::cli
