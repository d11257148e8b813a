#include "channels/spy/Record.h"

#include <charconv>
#include <cstdio>

namespace wirelab {

namespace {

// A byte in two hexadecimal digits, either case.
std::optional<std::uint8_t> HexByte(std::string_view word) {
    std::uint8_t byte = 0;
    const char* const end = word.data() + word.size();
    const auto [stop, fault] = std::from_chars(word.data(), end, byte, 16);
    if (word.size() != 2 || fault != std::errc() || stop != end) return std::nullopt;
    return byte;
}

// The next word of text, blanks before it skipped; text moves behind it.
std::string_view NextWord(std::string_view& text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

}  // namespace

std::string RecordHeader() {
    return std::string(kRecordMagic) + "\n";
}

std::string RecordComment(std::string_view text) {
    return "# " + std::string(text) + "\n";
}

std::string RecordText(const tRecordLine& line) {
    const std::string side(1, SideLetter(line.side));
    const std::string time = std::to_string(line.timeUs);
    if (line.kind == tRecordLine::tKind::Note) {
        std::string text = line.text;
        for (char& c : text) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        return "! " + time + " " + side + " " + text + "\n";
    }
    std::string text = side + " " + time;
    for (std::uint8_t byte : line.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(byte));
        text += hex;
    }
    return text + "\n";
}

bool tRecordReader::IsRecord(std::string_view text) {
    return text.starts_with(kRecordMagic) &&
           (text.size() == kRecordMagic.size() || text[kRecordMagic.size()] == '\n' ||
            text[kRecordMagic.size()] == '\r');
}

std::nullopt_t tRecordReader::Fail(const std::string& why) {
    if (error_.empty()) error_ = "line " + std::to_string(number_) + ": " + why;
    return std::nullopt;
}

std::optional<tRecordLine> tRecordReader::Line(std::string_view text) {
    ++number_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!headerSeen_) {
        headerSeen_ = true;
        if (text != kRecordMagic)
            return Fail("not a record: the first line is not \"" + std::string(kRecordMagic) +
                        "\"");
        return std::nullopt;
    }
    if (text.empty() || text.front() == '#') return std::nullopt;
    tRecordLine line;
    std::string_view rest = text;
    std::string_view sideWord = NextWord(rest);
    std::string_view timeWord;
    if (sideWord == "!") {
        line.kind = tRecordLine::tKind::Note;
        timeWord = NextWord(rest);
        sideWord = NextWord(rest);
    } else {
        timeWord = NextWord(rest);
    }
    if (sideWord != "A" && sideWord != "B")
        return Fail("the side \"" + std::string(sideWord) + "\" is neither A nor B");
    line.side = sideWord == "A" ? tSide::A : tSide::B;
    const std::string timeText(timeWord);
    const char* const timeEnd = timeText.data() + timeText.size();
    const auto [end, fault] = std::from_chars(timeText.data(), timeEnd, line.timeUs);
    if (timeText.empty() || fault != std::errc() || end != timeEnd)
        return Fail("the time \"" + timeText + "\" is no number of microseconds");
    if (line.timeUs < lastTime_)
        return Fail("the time " + std::to_string(line.timeUs) + " is before the line above");
    lastTime_ = line.timeUs;
    if (line.kind == tRecordLine::tKind::Note) {
        const std::size_t start = rest.find_first_not_of(' ');
        line.text =
            start == std::string_view::npos ? std::string() : std::string(rest.substr(start));
        return line;
    }
    for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
        const std::optional<std::uint8_t> byte = HexByte(word);
        if (!byte)
            return Fail("\"" + std::string(word) + "\" is no byte in two hexadecimal digits");
        line.bytes.push_back(*byte);
    }
    return line;
}

}  // namespace wirelab
