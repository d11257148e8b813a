#pragma once
// The rules of a device stand-in: "when the bytes received match P, send R
// (after D ms)", tried in order, each with an optional count of the times it
// answers, a default answer for what no rule takes, and for a LECOM slave a
// table of codes and values. Read from and written to a file of lines
// (docs/answer-rules.md); the bench's dialog edits the same rules field by field.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channels/lecom/LecomMsg.h"
#include "pattern/BytePattern.h"
#include "text/Escapes.h"

namespace wirelab {

// How a rule's pattern is written.
enum class tPatternKind : std::uint8_t {
    Text,   // characters with escapes, matched as they are
    Hex,    // bytes in hexadecimal, matched as they are
    Regex,  // a regular expression over the bytes (the engine of wirelab-cli's expect)
};
// How an answer is written.
enum class tAnswerForm : std::uint8_t { Text, Hex };

// A piece of an answer: bytes as written, or what a group of the match took.
struct tAnswerPiece {
    std::string bytes;
    int group = -1;  // 0..9: the bytes of that group of the match (0: all of it)

    bool operator==(const tAnswerPiece&) const = default;
};

struct tAnswer {
    tAnswerForm form = tAnswerForm::Text;
    std::vector<tAnswerPiece> pieces;  // none: the match is taken and nothing is sent
    std::int32_t delayMs = 0;

    bool operator==(const tAnswer&) const = default;
};

// Matches up to this many are counted; a count range ends at most there.
inline constexpr std::uint32_t kMostCount = 1'000'000;

struct tAnswerRule {
    tPatternKind kind = tPatternKind::Text;
    std::string pattern;  // Text, Hex: the bytes; Regex: the expression
    std::shared_ptr<const tBytePattern> compiled;
    tAnswer answer;
    // The matches that reach the rule and that it answers, counted from 1:
    // firstTime..lastTime, lastTime 0 for no end.
    std::uint32_t firstTime = 1;
    std::uint32_t lastTime = 0;

    bool operator==(const tAnswerRule& other) const {
        return kind == other.kind && pattern == other.pattern && answer == other.answer &&
               firstTime == other.firstTime && lastTime == other.lastTime;
    }
};

struct tAnswerRules {
    std::vector<tAnswerRule> rules;
    // Sent for a message no rule answered, or for bytes of a stream no rule took
    // once the line has been quiet for gapMs.
    std::optional<tAnswer> fallback;
    std::int32_t gapMs = 100;
    // A LECOM slave's codes and values (Kind lkWrite records).
    std::vector<tLecomMsg> table;

    bool operator==(const tAnswerRules& other) const;
};

// A file or a field that cannot be read: the line (0 for a field) and why.
struct tRulesError {
    int line = 0;
    std::string reason;
};

// The first line of every file of rules.
inline constexpr std::string_view kRulesMagic = "wirelab-answers 1";

std::optional<tRulesError> ParseAnswerRules(std::string_view text, tAnswerRules& rules);
// The file that ParseAnswerRules reads back into equal rules.
std::string AnswerRulesText(const tAnswerRules& rules);

// --- the fields as the dialog shows and takes them ------------------------------------

// A field that cannot be taken says why, and where in what was typed when
// the fault has a place (position 1-based; 0 for the field as a whole).
// "column 3: reason", or the reason alone.
std::string FieldErrorText(const tTextError& error);

// The pattern as typed: text with escapes, hex bytes or an expression.
std::optional<tTextError> SetPattern(tAnswerRule& rule, tPatternKind kind, std::string_view typed);
std::string PatternText(const tAnswerRule& rule);
// The answer as typed: text with escapes or hex bytes, \0..\9 for the groups of
// the match; groups the pattern does not have are refused.
std::optional<tTextError> SetAnswer(tAnswer& answer, tAnswerForm form, std::string_view typed,
                                    int groups);
std::string AnswerText(const tAnswer& answer);
// "3" (only the 3rd), "3-" (the 3rd on), "1-2", "" (always).
std::optional<tTextError> SetTimes(tAnswerRule& rule, std::string_view typed);
std::string TimesText(const tAnswerRule& rule);
// The groups a rule's answer may name: those of its expression, and 0.
int GroupsOf(const tAnswerRule& rule);

}  // namespace wirelab
