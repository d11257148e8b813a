// Reads parameter strings ("NAM=COM COM=1 BD=9600 ...") and answer lines.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wirelab {

// Words, items and quoted values are cut to these lengths.
constexpr std::size_t kWordLength = 64;
constexpr std::size_t kQuotedLength = 128;

// 1-based position of key in a list of equal-width fields each followed by "|"
// ("TYP|NAM|DNA|"); the key is cut or blank-padded to the field width. 0 = absent.
int KeyIndex(std::string_view key, std::string_view list);

// Decimal text of a 32-bit integer.
std::string IntText(std::int32_t n);

// Upper-cases a to z only: bytes above 127 pass unchanged, so UTF-8 survives.
std::string UpCase(std::string_view text);

class tCmd {
public:
    tCmd() = default;
    explicit tCmd(std::string_view text) { SetText(text); }

    // Takes the text; the position goes to its start, the separators to
    // the control characters, the blank and "=".
    void SetText(std::string_view text);
    void AddSeparator(char c) { separators_.set(static_cast<unsigned char>(c)); }

    std::string NextWord();
    std::string NextUpWord() { return UpCase(NextWord()); }
    std::string NextQuoted();
    std::string NextItem();
    std::string RestText();
    // error is true when there is no word or the word is no 32-bit integer.
    void NextInt(std::int32_t& value, bool& error);

    const std::string& Text() const { return text_; }
    // Where the next word is read from, as an index into Text().
    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= text_.size(); }

private:
    bool IsSeparator(char c) const { return separators_.test(static_cast<unsigned char>(c)); }
    void SkipSeparators();

    std::bitset<256> separators_;
    std::string text_;
    // A full-width position: a long text is read whole, no key is lost.
    std::size_t pos_ = 0;
};

// A value as NextQuoted reads it back: in single quotes, inner quotes doubled.
std::string Quoted(std::string_view text);

// The readers of one value of a key. Each takes the next word of cmd and
// answers false for a missing or refused one, leaving value as it was.

// An integer within [low, high].
template <class Field>
bool ReadInt(tCmd& cmd, std::int32_t low, std::int32_t high, Field& value) {
    std::int32_t number = 0;
    bool error = true;
    cmd.NextInt(number, error);
    if (error || number < low || number > high) return false;
    value = static_cast<Field>(number);
    return true;
}

// One of two words, case-blind: value becomes true for on, false for off.
bool ReadChoice(tCmd& cmd, std::string_view on, std::string_view off, bool& value);

// ON or OFF.
inline bool ReadOnOff(tCmd& cmd, bool& on) {
    return ReadChoice(cmd, "ON", "OFF", on);
}

}  // namespace wirelab
