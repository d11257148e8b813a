#include "answer/AnswerRules.h"

#include <charconv>
#include <cstring>

#include "text/ByteText.h"
#include "text/Escapes.h"
#include "text/LecomWords.h"
#include "text/LineWords.h"

namespace wirelab {

namespace {

constexpr std::int32_t kDefaultGapMs = 100;
constexpr const char* kCommands = "gap, when, send, delay, times, default, lecom";

// An answer's literal run; the column of its first character for messages.
std::optional<tTextError> AddLiteral(tAnswer& answer, std::string_view raw, std::size_t column) {
    if (raw.empty()) return std::nullopt;
    std::string bytes;
    const std::optional<tTextError> error =
        answer.form == tAnswerForm::Text ? ParseEscapes(raw, bytes) : ParseHexBytes(raw, bytes);
    if (error) return tTextError{column + error->position - 1, error->reason};
    if (!answer.pieces.empty() && answer.pieces.back().group < 0)
        answer.pieces.back().bytes += bytes;
    else
        answer.pieces.push_back({bytes, -1});
    return std::nullopt;
}

// Text or hex with \0..\9 among it; everything else as ParseEscapes and
// ParseHexBytes read it.
std::optional<tTextError> ReadPieces(tAnswer& answer, std::string_view typed, int groups) {
    answer.pieces.clear();
    std::size_t literal = 0;  // where the current literal run starts
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] != '\\' || i + 1 == typed.size()) continue;
        const char next = typed[i + 1];
        if (next < '0' || next > '9') {
            ++i;  // an escape of the text (\\ among them) stays in the run
            continue;
        }
        if (auto error = AddLiteral(answer, typed.substr(literal, i - literal), literal + 1))
            return error;
        const int group = next - '0';
        if (group > groups)
            return tTextError{i + 1, std::string("\\") + next + " names no group of the pattern (" +
                                         (groups == 0 ? std::string("it has none")
                                                      : "it has " + std::to_string(groups)) +
                                         ")"};
        answer.pieces.push_back({{}, group});
        literal = i + 2;
        ++i;
    }
    return AddLiteral(answer, typed.substr(literal), literal + 1);
}

std::string MsText(std::int32_t ms) {
    return std::to_string(ms) + "ms";
}

bool SameRecord(const tLecomMsg& a, const tLecomMsg& b) {
    return LecomValueWords(a) == LecomValueWords(b);
}

tLecomMsg* EntryOf(std::vector<tLecomMsg>& table, std::uint16_t code, std::uint8_t subCode) {
    for (tLecomMsg& entry : table)
        if (entry.Code == code && entry.SubCode == subCode) return &entry;
    return nullptr;
}

}  // namespace

bool tAnswerRules::operator==(const tAnswerRules& other) const {
    if (rules != other.rules || fallback != other.fallback || gapMs != other.gapMs ||
        table.size() != other.table.size())
        return false;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!SameRecord(table[i], other.table[i])) return false;
    return true;
}

// --- the fields ---------------------------------------------------------------------------

std::string FieldErrorText(const tTextError& error) {
    if (error.position == 0) return error.reason;
    return "column " + std::to_string(error.position) + ": " + error.reason;
}

std::optional<tTextError> SetPattern(tAnswerRule& rule, tPatternKind kind, std::string_view typed) {
    std::string bytes;
    std::unique_ptr<tBytePattern> compiled;
    if (kind == tPatternKind::Regex) {
        std::string reason;
        compiled = tBytePattern::Compile(typed, reason);
        if (!compiled)
            return tTextError{
                0, "the regular expression /" + std::string(typed) + "/ is invalid: " + reason};
        // It would take every pause of the line for a match.
        if (compiled->Search("", true))
            return tTextError{
                0, "the regular expression /" + std::string(typed) + "/ matches no bytes at all"};
        bytes = std::string(typed);
    } else {
        std::optional<tTextError> error =
            kind == tPatternKind::Text ? ParseEscapes(typed, bytes) : ParseHexBytes(typed, bytes);
        if (error) return error;
        if (bytes.empty()) return tTextError{0, "the pattern is empty"};
        compiled = tBytePattern::Literal(bytes);
    }
    rule.kind = kind;
    rule.pattern = std::move(bytes);
    rule.compiled = std::move(compiled);
    return std::nullopt;
}

std::string PatternText(const tAnswerRule& rule) {
    switch (rule.kind) {
        case tPatternKind::Text:
            return EscapedText(rule.pattern);
        case tPatternKind::Hex:
            return HexList(
                {reinterpret_cast<const std::uint8_t*>(rule.pattern.data()), rule.pattern.size()});
        case tPatternKind::Regex:
            return rule.pattern;
    }
    return rule.pattern;
}

int GroupsOf(const tAnswerRule& rule) {
    return rule.compiled ? rule.compiled->Groups() : 0;
}

std::optional<tTextError> SetAnswer(tAnswer& answer, tAnswerForm form, std::string_view typed,
                                    int groups) {
    tAnswer read = answer;
    read.form = form;
    if (auto error = ReadPieces(read, typed, groups)) return error;
    answer = std::move(read);
    return std::nullopt;
}

std::string AnswerText(const tAnswer& answer) {
    std::string text;
    for (const tAnswerPiece& piece : answer.pieces) {
        if (answer.form == tAnswerForm::Hex && !text.empty()) text += ' ';
        if (piece.group >= 0)
            text += "\\" + std::to_string(piece.group);
        else if (answer.form == tAnswerForm::Text)
            text += EscapedText(piece.bytes);
        else
            text += HexList(
                {reinterpret_cast<const std::uint8_t*>(piece.bytes.data()), piece.bytes.size()});
    }
    return text;
}

std::optional<tTextError> SetTimes(tAnswerRule& rule, std::string_view typed) {
    const auto number = [](std::string_view word, std::uint32_t& value) {
        const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), value);
        return !word.empty() && fault == std::errc() && end == word.data() + word.size() &&
               value >= 1 && value <= kMostCount;
    };
    const tTextError refusal{0, "'" + std::string(typed) +
                                    "' is no count: write 3 (the 3rd time only), 3- or 1-2, "
                                    "from 1 to " +
                                    std::to_string(kMostCount)};
    if (typed.empty()) {
        rule.firstTime = 1;
        rule.lastTime = 0;
        return std::nullopt;
    }
    const std::size_t dash = typed.find('-');
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (!number(typed.substr(0, dash), first)) return refusal;
    if (dash == std::string_view::npos)
        last = first;
    else if (dash + 1 < typed.size() && (!number(typed.substr(dash + 1), last) || last < first))
        return refusal;
    rule.firstTime = first;
    rule.lastTime = last;
    return std::nullopt;
}

std::string TimesText(const tAnswerRule& rule) {
    if (rule.firstTime == 1 && rule.lastTime == 0) return "";
    if (rule.firstTime == rule.lastTime) return std::to_string(rule.firstTime);
    return std::to_string(rule.firstTime) + "-" +
           (rule.lastTime == 0 ? std::string() : std::to_string(rule.lastTime));
}

// --- the file ------------------------------------------------------------------------------

namespace {

class tRulesParser {
public:
    explicit tRulesParser(tAnswerRules& rules) : rules_(rules) {}

    std::optional<tRulesError> Parse(std::string_view text) {
        rules_ = tAnswerRules{};
        std::size_t start = 0;
        while (start <= text.size() && !error_) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++line_;
            if (line_ == 1) {
                if (line != kRulesMagic)
                    Fail("not a file of answer rules: the first line is not \"" +
                         std::string(kRulesMagic) + "\"");
            } else {
                Line(line);
            }
            start = end + 1;
        }
        return error_;
    }

private:
    void Fail(std::string reason) {
        if (!error_) error_ = tRulesError{line_, std::move(reason)};
    }
    // A field's fault, its place counted from column (where the field starts on the line).
    void Refused(const std::optional<tTextError>& why, std::size_t column) {
        if (!why) return;
        tTextError placed = *why;
        if (placed.position != 0) placed.position += column - 1;
        Fail(FieldErrorText(placed));
    }

    void Line(std::string_view text) {
        tLineReader reader(text);
        if (reader.AtEnd() || reader.Peek().starts_with("#")) return;
        const std::string command = reader.Word();
        if (command == "gap") return GapLine(reader);
        if (command == "when") return WhenLine(reader);
        if (command == "default") return DefaultLine(reader);
        if (command == "send") return SendLine(reader);
        if (command == "delay") return DelayLine(reader);
        if (command == "times") return TimesLine(reader);
        if (command == "lecom") return LecomLine(reader);
        Fail("unknown command '" + command + "' (known: " + kCommands + ")");
    }

    void Ended(tLineReader& reader) {
        if (!reader.AtEnd()) Fail("unexpected '" + reader.Rest() + "'");
    }

    std::optional<std::int32_t> Time(tLineReader& reader) {
        const std::string word = reader.Word();
        const auto time = Duration(word);
        if (!time) {
            Fail(DurationRefusal(word));
            return std::nullopt;
        }
        Ended(reader);
        return static_cast<std::int32_t>(time->count());
    }

    void GapLine(tLineReader& reader) {
        if (const auto ms = Time(reader)) rules_.gapMs = *ms;
    }

    void WhenLine(tLineReader& reader) {
        tAnswerRule& rule = rules_.rules.emplace_back();
        answer_ = &rule.answer;
        rule_ = &rule;
        sent_ = false;
        tPatternKind kind = tPatternKind::Text;
        std::string typed;
        std::size_t column = reader.Column();
        if (reader.Peek() == "regex") {
            reader.Word();
            if (!reader.Peek().starts_with("/") || !reader.Slashed(typed))
                return Fail("regex needs an expression between slashes: when regex /OK\\r\\n/");
            kind = tPatternKind::Regex;
        } else if (reader.Peek() == "hex") {
            reader.Word();
            column = reader.Column();
            typed = reader.Rest();
            kind = tPatternKind::Hex;
        } else if (!reader.Peek().starts_with("\"") || !reader.Quoted(typed)) {
            return Fail(
                "when needs a \"quoted text\", hex and bytes, or regex /EXPRESSION/ at "
                "column " +
                std::to_string(column));
        } else {
            ++column;  // the text starts after its quote
        }
        Refused(SetPattern(rule, kind, typed), column);
        Ended(reader);
    }

    void DefaultLine(tLineReader& reader) {
        if (rules_.fallback) return Fail("there is one default answer only");
        rules_.fallback.emplace();
        answer_ = &*rules_.fallback;
        rule_ = nullptr;
        sent_ = false;
        Ended(reader);
    }

    bool InRule(const char* command) {
        if (answer_ != nullptr) return true;
        Fail(std::string(command) + " belongs to a rule: write a when or default line first");
        return false;
    }

    void SendLine(tLineReader& reader) {
        if (!InRule("send")) return;
        if (sent_) return Fail("a rule sends once: put the whole answer on one send line");
        sent_ = true;
        const int groups = rule_ != nullptr ? GroupsOf(*rule_) : -1;
        std::size_t column = reader.Column();
        std::string typed;
        tAnswerForm form = tAnswerForm::Text;
        if (reader.Peek() == "hex") {
            reader.Word();
            form = tAnswerForm::Hex;
            column = reader.Column();
            typed = reader.Rest();
            if (typed.empty()) return Fail("hex needs at least one byte");
        } else if (!reader.Peek().starts_with("\"") || !reader.Quoted(typed)) {
            return Fail("send needs a \"quoted text\" or hex and bytes at column " +
                        std::to_string(column));
        } else {
            ++column;
        }
        if (groups < 0 && typed.find('\\') != std::string::npos) {
            // The default answer has no match whose groups it could name.
            for (std::size_t i = 0; i + 1 < typed.size(); ++i) {
                if (typed[i] != '\\') continue;
                if (typed[i + 1] >= '0' && typed[i + 1] <= '9')
                    return Fail("the default answer names no group: there is no match");
                ++i;
            }
        }
        Refused(SetAnswer(*answer_, form, typed, std::max(groups, 0)), column);
        Ended(reader);
    }

    void DelayLine(tLineReader& reader) {
        if (!InRule("delay")) return;
        if (const auto ms = Time(reader)) answer_->delayMs = *ms;
    }

    void TimesLine(tLineReader& reader) {
        if (rule_ == nullptr)
            return Fail("times belongs to a when rule (the default answer is always sent)");
        Refused(SetTimes(*rule_, reader.Word()), 1);
        Ended(reader);
    }

    void LecomLine(tLineReader& reader) {
        tLecomMsg entry{};
        if (auto error = ReadLecomValue(reader.Rest(), "lecom", entry)) return Fail(*error);
        if (EntryOf(rules_.table, entry.Code, entry.SubCode) != nullptr)
            return Fail("code " + std::to_string(entry.Code) + " subcode " +
                        std::to_string(entry.SubCode) + " is in the table twice");
        rules_.table.push_back(entry);
    }

    tAnswerRules& rules_;
    int line_ = 0;
    tAnswer* answer_ = nullptr;    // of the rule or default being read
    tAnswerRule* rule_ = nullptr;  // the when rule being read; nullptr for the default
    bool sent_ = false;
    std::optional<tRulesError> error_;
};

void WriteAnswer(std::string& text, const tAnswer& answer) {
    if (!answer.pieces.empty())
        text += answer.form == tAnswerForm::Hex ? "send hex " + AnswerText(answer) + "\n"
                                                : "send \"" + AnswerText(answer) + "\"\n";
    if (answer.delayMs != 0) text += "delay " + MsText(answer.delayMs) + "\n";
}

}  // namespace

std::optional<tRulesError> ParseAnswerRules(std::string_view text, tAnswerRules& rules) {
    tAnswerRules read;
    tRulesParser parser(read);
    if (auto error = parser.Parse(text)) return error;
    rules = std::move(read);
    return std::nullopt;
}

std::string AnswerRulesText(const tAnswerRules& rules) {
    std::string text = std::string(kRulesMagic) + "\n";
    if (rules.gapMs != kDefaultGapMs) text += "gap " + MsText(rules.gapMs) + "\n";
    for (const tAnswerRule& rule : rules.rules) {
        switch (rule.kind) {
            case tPatternKind::Text:
                text += "when \"" + PatternText(rule) + "\"\n";
                break;
            case tPatternKind::Hex:
                text += "when hex " + PatternText(rule) + "\n";
                break;
            case tPatternKind::Regex:
                text += "when regex /" + rule.pattern + "/\n";
                break;
        }
        if (const std::string times = TimesText(rule); !times.empty())
            text += "times " + times + "\n";
        WriteAnswer(text, rule.answer);
    }
    if (rules.fallback) {
        text += "default\n";
        WriteAnswer(text, *rules.fallback);
    }
    for (const tLecomMsg& entry : rules.table) text += "lecom " + LecomValueWords(entry) + "\n";
    return text;
}

}  // namespace wirelab
