#pragma once
// The words of one line of a file people write by hand (a script of
// wirelab-cli run, a file of answer rules): plain words, a "quoted text" with
// escapes, "hex" and bytes, an expression between slashes, a duration.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wirelab {

class tLineReader {
public:
    explicit tLineReader(std::string_view text) : text_(text) {}

    bool AtEnd();
    // The 1-based column of the next word.
    std::size_t Column();
    std::string_view Peek();
    std::string Word();
    // Everything left, without the blanks around it.
    std::string Rest();
    // The raw text between double quotes (a quote inside written \"); false
    // when the closing quote is missing.
    bool Quoted(std::string& inner);
    // The text between the next "/" and the last one on the line.
    bool Slashed(std::string& inner);

private:
    void SkipBlanks();

    std::string_view text_;
    std::size_t pos_ = 0;
};

// "250ms", "2s", "1.5s": a duration of at most an hour.
std::optional<std::chrono::milliseconds> Duration(std::string_view word);
// What Duration refuses, for a message about word.
std::string DurationRefusal(std::string_view word);

// A "quoted text" with escapes, or "hex" and bytes up to the word stop
// ("" for the end of the line), into bytes; the reason when it is neither
// or malformed, with the column.
std::optional<std::string> ReadData(tLineReader& reader, std::string& bytes, std::string_view stop);

}  // namespace wirelab
