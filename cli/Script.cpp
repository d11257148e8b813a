#include "cli/Script.h"

#include <charconv>

#include "text/LineWords.h"

namespace wirelab::cli {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDefaultExpectTime{5000};
constexpr int kMostRepeats = 1'000'000;
// Blocks are checked and run by recursion: their depth is bounded.
constexpr std::size_t kMostNesting = 100;

constexpr const char* kCommands =
    "stack, timeout, open, close, send, expect, wait, set, repeat, end";

class tParser {
public:
    tParser(const std::optional<std::string> given[2], tScript& script) : script_(script) {
        for (int i = 0; i < 2; ++i) {
            script_.stacks[i] = given[i];
            givenStack_[i] = given[i].has_value();
        }
    }

    std::optional<tScriptError> Parse(const std::string& text) {
        std::size_t start = 0;
        while (start <= text.size() && !error_) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++line_;
            Line(line);
            start = end + 1;
        }
        if (!error_ && !blocks_.empty()) Fail(blocks_.back().line, "this repeat has no end");
        if (!error_) CheckStates();
        return error_;
    }

private:
    struct tBlock {
        int line;
        int count;
        std::vector<tScriptStep> steps;
    };

    void Fail(int line, std::string reason) {
        if (!error_) error_ = tScriptError{line, std::move(reason)};
    }
    void Fail(std::string reason) { Fail(line_, std::move(reason)); }

    std::vector<tScriptStep>& Steps() {
        return blocks_.empty() ? script_.steps : blocks_.back().steps;
    }

    tScriptStep& Add(tScriptOp op) {
        tScriptStep& step = Steps().emplace_back();
        step.op = op;
        step.line = line_;
        return step;
    }

    void Line(const std::string& text) {
        tLineReader reader(text);
        if (reader.AtEnd() || reader.Peek().starts_with("#")) return;
        const std::string command = reader.Word();
        if (command == "stack") return StackLine(reader);
        if (command == "timeout") return TimeoutLine(reader);
        if (command == "open") return Named(Add(tScriptOp::Open), reader, true);
        if (command == "close") return Named(Add(tScriptOp::Close), reader, true);
        if (command == "send") return SendLine(reader);
        if (command == "expect") return ExpectLine(reader);
        if (command == "wait") return WaitLine(reader);
        if (command == "set") return SetLine(reader);
        if (command == "repeat") return RepeatLine(reader);
        if (command == "end") return EndLine(reader);
        Fail("unknown command '" + command + "' (known: " + kCommands + ")");
    }

    // An optional stack name; with all, no name means every defined stack.
    int StackOf(tLineReader& reader, bool all) {
        const std::string_view word = reader.Peek();
        if (word == "A" || word == "B") {
            reader.Word();
            return word == "A" ? 0 : 1;
        }
        return all ? kAllStacks : 0;
    }

    void Named(tScriptStep& step, tLineReader& reader, bool all) {
        step.stack = StackOf(reader, all);
        if (!reader.AtEnd()) Fail("unexpected '" + reader.Rest() + "'");
    }

    void StackLine(tLineReader& reader) {
        const std::string name = reader.Word();
        if (name != "A" && name != "B") return Fail("stack needs the name A or B");
        const int index = name == "A" ? 0 : 1;
        const std::string params = reader.Rest();
        if (params.empty()) return Fail("stack " + name + " needs a parameter string");
        if (!blocks_.empty()) return Fail("a stack is defined outside repeat blocks");
        if (defined_[index]) return Fail("stack " + name + " is defined twice");
        defined_[index] = true;
        if (!givenStack_[index]) script_.stacks[index] = params;
    }

    void TimeoutLine(tLineReader& reader) {
        const std::optional<milliseconds> time = DurationWord(reader);
        if (time && reader.AtEnd()) expectTime_ = *time;
        if (time && !reader.AtEnd()) Fail("unexpected '" + reader.Rest() + "'");
    }

    std::optional<milliseconds> DurationWord(tLineReader& reader) {
        const std::string word = reader.Word();
        const std::optional<milliseconds> time = Duration(word);
        if (!time) Fail(DurationRefusal(word));
        return time;
    }

    // A quoted text with escapes, or "hex" and bytes up to the word stop.
    bool Bytes(tLineReader& reader, std::string& bytes, std::string_view stop) {
        if (const std::optional<std::string> error = ReadData(reader, bytes, stop)) {
            Fail(*error);
            return false;
        }
        return true;
    }

    void SendLine(tLineReader& reader) {
        tScriptStep& step = Add(tScriptOp::Send);
        step.stack = StackOf(reader, false);
        step.time = expectTime_;
        if (Bytes(reader, step.bytes, "") && !reader.AtEnd())
            Fail("unexpected '" + reader.Rest() + "' after the bytes");
    }

    void ExpectLine(tLineReader& reader) {
        tScriptStep& step = Add(tScriptOp::Expect);
        step.stack = StackOf(reader, false);
        step.time = expectTime_;
        if (reader.Peek() == "regex") {
            reader.Word();
            if (!RegexOf(reader, step)) return;
        } else if (!Bytes(reader, step.bytes, "within")) {
            return;
        }
        if (reader.AtEnd()) return;
        if (reader.Word() != "within") return Fail("expected 'within' and a duration");
        if (const auto time = DurationWord(reader)) step.time = *time;
        if (!reader.AtEnd()) Fail("unexpected '" + reader.Rest() + "'");
    }

    bool RegexOf(tLineReader& reader, tScriptStep& step) {
        std::string expression;
        if (!reader.Peek().starts_with("/") || !reader.Slashed(expression)) {
            Fail("regex needs an expression between slashes: regex /OK\\r\\n/");
            return false;
        }
        std::string reason;
        step.regex = tBytePattern::Compile(expression, reason);
        if (!step.regex) Fail("the regular expression /" + expression + "/ is invalid: " + reason);
        return step.regex != nullptr;
    }

    void WaitLine(tLineReader& reader) {
        tScriptStep& step = Add(tScriptOp::Wait);
        if (const auto time = DurationWord(reader)) step.time = *time;
        if (!reader.AtEnd()) Fail("unexpected '" + reader.Rest() + "'");
    }

    void SetLine(tLineReader& reader) {
        tScriptStep& step = Add(tScriptOp::Set);
        step.stack = StackOf(reader, false);
        step.bytes = reader.Rest();
        if (step.bytes.empty()) Fail("set needs a parameter string");
    }

    void RepeatLine(tLineReader& reader) {
        const std::string word = reader.Word();
        int count = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
        if (word.empty() || error != std::errc() || end != word.data() + word.size() || count < 1 ||
            count > kMostRepeats)
            return Fail("repeat needs a count from 1 to " + std::to_string(kMostRepeats));
        if (!reader.AtEnd()) return Fail("unexpected '" + reader.Rest() + "'");
        if (blocks_.size() >= kMostNesting)
            return Fail("repeat blocks nest at most " + std::to_string(kMostNesting) + " deep");
        blocks_.push_back({line_, count, {}});
    }

    void EndLine(tLineReader& reader) {
        if (!reader.AtEnd()) return Fail("unexpected '" + reader.Rest() + "'");
        if (blocks_.empty()) return Fail("end without repeat");
        tBlock block = std::move(blocks_.back());
        blocks_.pop_back();
        tScriptStep& step = Add(tScriptOp::Repeat);
        step.line = block.line;
        step.count = block.count;
        step.body = std::move(block.steps);
    }

    // --- the stacks' open state through the script --------------------------

    void CheckStates() {
        for (int i = 0; i < 2; ++i)
            if (givenStack_[i]) defined_[i] = true;
        bool open[2] = {false, false};
        CheckSteps(script_.steps, open);
    }

    void CheckSteps(const std::vector<tScriptStep>& steps, bool open[2]) {
        for (const tScriptStep& step : steps) {
            if (error_) return;
            CheckStep(step, open);
        }
    }

    void CheckStep(const tScriptStep& step, bool open[2]) {
        switch (step.op) {
            case tScriptOp::Open:
            case tScriptOp::Close:
                return CheckOpenClose(step, open);
            case tScriptOp::Send:
            case tScriptOp::Expect:
            case tScriptOp::Set:
                if (!Defined(step)) return;
                if (!open[step.stack])
                    Fail(step.line, std::string("stack ") + StackName(step.stack) +
                                        " is not open here (open it first)");
                return;
            case tScriptOp::Wait:
                return;
            case tScriptOp::Repeat: {
                bool inside[2] = {open[0], open[1]};
                CheckSteps(step.body, inside);
                if (!error_ && (inside[0] != open[0] || inside[1] != open[1]))
                    Fail(step.line,
                         "the body of this repeat opens or closes a stack for good; it must "
                         "leave every stack as it found it");
                return;
            }
        }
    }

    bool Defined(const tScriptStep& step) {
        if (defined_[step.stack]) return true;
        Fail(step.line, std::string("stack ") + StackName(step.stack) +
                            " is not defined (no 'stack " + StackName(step.stack) +
                            "' line and no --" + (step.stack == 0 ? "a" : "b") + ")");
        return false;
    }

    void CheckOpenClose(const tScriptStep& step, bool open[2]) {
        const bool opening = step.op == tScriptOp::Open;
        if (step.stack == kAllStacks && !defined_[0] && !defined_[1])
            return Fail(step.line, "no stack is defined");
        for (int i = 0; i < 2; ++i) {
            if (step.stack != kAllStacks && step.stack != i) continue;
            if (step.stack == kAllStacks && !defined_[i]) continue;
            tScriptStep named = step;
            named.stack = i;
            if (!Defined(named)) return;
            if (open[i] == opening)
                return Fail(step.line, std::string("stack ") + StackName(i) +
                                           (opening ? " is open already" : " is not open"));
            open[i] = opening;
        }
    }

    tScript& script_;
    bool givenStack_[2] = {false, false};
    bool defined_[2] = {false, false};
    int line_ = 0;
    milliseconds expectTime_ = kDefaultExpectTime;
    std::vector<tBlock> blocks_;
    std::optional<tScriptError> error_;
};

}  // namespace

const char* StackName(int stack) {
    return stack == 1 ? "B" : "A";
}

std::optional<tScriptError> ParseScript(const std::string& text,
                                        const std::optional<std::string> given[2],
                                        tScript& script) {
    script = tScript{};
    tParser parser(given, script);
    return parser.Parse(text);
}

}  // namespace wirelab::cli
