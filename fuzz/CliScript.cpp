// The script reader of 'wirelab-cli run' on raw text and on scripts made of
// lines the input chooses (every command, stack names or none, quoted texts
// with escapes, hex groups, regular expressions, times of every spelling,
// nested repeat blocks, blanks, tabs and CR LF), with stacks given on the
// command line or not. A model of the made scripts knows their steps and
// whether the rules hold: every stack used is defined and open, open and
// close find it closed and open, a block leaves every stack as it found it,
// blocks nest at most 100 deep. Oracles:
// - a made script reads as the model says: its steps, or an error exactly
//   where the rules are broken;
// - an error names a line of the script;
// - a script read is one the rules allow, and written back as a script it
//   reads as the same steps;
// - no sanitizer finding, and no call runs on for ever (the watchdog).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Script.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "text/Escapes.h"

namespace wirelab::fuzz {
namespace {

using cli::kAllStacks;
using cli::tScript;
using cli::tScriptOp;
using cli::tScriptStep;
using std::chrono::milliseconds;

constexpr int kMaxLines = 400;
constexpr std::size_t kMostNesting = 100;

struct tTime {
    const char* text;
    std::int64_t ms;
};
constexpr tTime kTimes[] = {
    {"250ms", 250},       {"2s", 2000},   {"1.5s", 1500},  {"0s", 0},  {"0ms", 0},
    {"3600s", 3'600'000}, {"0.0004s", 0}, {"1.25s", 1250}, {"7ms", 7}, {"3599999.6ms", 3'600'000}};
constexpr const char* kParams[] = {"NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=MBOX", "NAM=COM DEV='/dev/x'",
                                   "DNO=3", "NAM=COM RS1=100 # not a comment here"};
constexpr const char* kExpressions[] = {"OK\\r\\n", "a(b|c)*d", "\\x10\\x03", "[0-9]+/[0-9]+",
                                        ".",        "x{2,5}",   "\\/path"};
constexpr const char* kBlanks[] = {" ", "  ", "\t", " \t "};

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += text.empty() ? "" : " ";
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

bool SameSteps(const std::vector<tScriptStep>& a, const std::vector<tScriptStep>& b, bool lines) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const tScriptStep& x = a[i];
        const tScriptStep& y = b[i];
        const bool regexSame = (x.regex == nullptr) == (y.regex == nullptr) &&
                               (!x.regex || x.regex->Expression() == y.regex->Expression());
        if (x.op != y.op || x.stack != y.stack || x.bytes != y.bytes || !regexSame ||
            x.time != y.time || x.count != y.count || (lines && x.line != y.line) ||
            !SameSteps(x.body, y.body, lines))
            return false;
    }
    return true;
}

// Writes a script that reads as the given one: every time spelled out, bytes
// in hex, the expression between slashes.
class tWriter {
public:
    std::string Write(const tScript& script) {
        for (int i = 0; i < 2; ++i)
            if (script.stacks[i])
                text_ += std::string("stack ") + cli::StackName(i) + " " + *script.stacks[i] + "\n";
        Steps(script.steps);
        return text_;
    }

private:
    static std::string Ms(milliseconds time) { return std::to_string(time.count()) + "ms"; }

    static std::string Name(const tScriptStep& step) {
        return step.stack == kAllStacks ? "" : std::string(" ") + cli::StackName(step.stack);
    }

    static std::string Data(const std::string& bytes) {
        return bytes.empty() ? "\"\"" : "hex " + Hex(bytes);
    }

    void Steps(const std::vector<tScriptStep>& steps) {
        for (const tScriptStep& step : steps) {
            switch (step.op) {
                case tScriptOp::Open:
                    text_ += "open" + Name(step) + "\n";
                    break;
                case tScriptOp::Close:
                    text_ += "close" + Name(step) + "\n";
                    break;
                case tScriptOp::Send:
                    text_ += "timeout " + Ms(step.time) + "\nsend" + Name(step) + " " +
                             Data(step.bytes) + "\n";
                    break;
                case tScriptOp::Expect:
                    text_ += "expect" + Name(step) + " " +
                             (step.regex ? "regex /" + step.regex->Expression() + "/"
                                         : Data(step.bytes)) +
                             " within " + Ms(step.time) + "\n";
                    break;
                case tScriptOp::Wait:
                    text_ += "wait " + Ms(step.time) + "\n";
                    break;
                case tScriptOp::Set:
                    text_ += "set" + Name(step) + " " + step.bytes + "\n";
                    break;
                case tScriptOp::Repeat:
                    text_ += "repeat " + std::to_string(step.count) + "\n";
                    Steps(step.body);
                    text_ += "end\n";
                    break;
            }
        }
    }

    std::string text_;
};

// The rules a script read must keep, checked on the steps.
class tRules {
public:
    explicit tRules(const tScript& script) {
        for (int i = 0; i < 2; ++i) defined_[i] = script.stacks[i].has_value();
    }

    bool Hold(const std::vector<tScriptStep>& steps) {
        std::array<bool, 2> open{false, false};
        return Steps(steps, open, 0);
    }

private:
    bool Steps(const std::vector<tScriptStep>& steps, std::array<bool, 2>& open,
               std::size_t depth) {
        for (const tScriptStep& step : steps)
            if (!Step(step, open, depth)) return false;
        return true;
    }

    bool Step(const tScriptStep& step, std::array<bool, 2>& open, std::size_t depth) {
        switch (step.op) {
            case tScriptOp::Open:
            case tScriptOp::Close: {
                const bool opening = step.op == tScriptOp::Open;
                if (step.stack == kAllStacks && !defined_[0] && !defined_[1]) return false;
                for (int i = 0; i < 2; ++i) {
                    if (step.stack != kAllStacks && step.stack != i) continue;
                    if (step.stack == kAllStacks && !defined_[i]) continue;
                    if (!defined_[i] || open[i] == opening) return false;
                    open[i] = opening;
                }
                return true;
            }
            case tScriptOp::Send:
            case tScriptOp::Expect:
            case tScriptOp::Set:
                return step.stack >= 0 && step.stack < 2 && defined_[step.stack] &&
                       open[step.stack];
            case tScriptOp::Wait:
                return step.time <= milliseconds(3'600'000);
            case tScriptOp::Repeat: {
                if (depth >= kMostNesting || step.count < 1 || step.count > 1'000'000) return false;
                std::array<bool, 2> inside = open;
                return Steps(step.body, inside, depth + 1) && inside == open;
            }
        }
        return false;
    }

    std::array<bool, 2> defined_{};
};

// A made script: its text, line by line, and the steps the model expects.
class tMaker {
public:
    explicit tMaker(tInput& input) : input_(input) {}

    void Make(int lines) {
        for (int i = 0; i < lines && !input_.Empty(); ++i) Line();
        while (!blocks_.empty()) {
            if (input_.Flag()) {
                valid_ = false;  // a block without its end
                break;
            }
            EndLine();
        }
    }

    std::string text;
    tScript model;
    bool valid_ = true;

private:
    struct tBlock {
        int line;
        int count;
        std::vector<tScriptStep> steps;
    };

    std::vector<tScriptStep>& Steps() {
        return blocks_.empty() ? model.steps : blocks_.back().steps;
    }

    void Put(const std::string& line) {
        const std::string blank = input_.Below(4) == 0 ? input_.Pick(kBlanks) : "";
        text += blank + line;
        text += input_.Below(4) == 0 ? input_.Pick(kBlanks) : "";
        text += input_.Below(8) == 0 ? "\r\n" : "\n";
        ++line_;
    }

    std::string Sep() { return input_.Pick(kBlanks); }

    tScriptStep& Add(tScriptOp op) {
        tScriptStep& step = Steps().emplace_back();
        step.op = op;
        step.line = line_ + 1;
        return step;
    }

    // A stack name or none; send, expect and set without one mean A.
    int Stack(std::string& line, bool all) {
        switch (input_.Below(3)) {
            case 0:
                line += Sep() + "A";
                return 0;
            case 1:
                line += Sep() + "B";
                return 1;
            default:
                return all ? kAllStacks : 0;
        }
    }

    // A quoted text with escapes, or hex groups in one of their spellings.
    void Data(std::string& line, std::string& bytes) {
        const auto raw = input_.Take(input_.Below(12));
        bytes.assign(raw.begin(), raw.end());
        if (input_.Flag() || bytes.empty()) {
            line += Sep() + "\"" + EscapedText(bytes) + "\"";
            return;
        }
        line += Sep() + "hex";
        static constexpr const char* kPrefixes[] = {"", "$", "0x"};
        const char* prefix = input_.Pick(kPrefixes);
        const std::string hex = Hex(bytes);
        for (std::size_t i = 0; i < hex.size(); i += 3) line += Sep() + prefix + hex.substr(i, 2);
    }

    void Line() {
        switch (input_.Below(12)) {
            case 0:
                return StackLine();
            case 1: {
                const tTime& time = input_.Pick(kTimes);
                timeout_ = milliseconds(time.ms);
                return Put("timeout" + Sep() + time.text);
            }
            case 2:
            case 3: {
                const bool open = input_.Flag();
                std::string line = open ? "open" : "close";
                tScriptStep& step = Add(open ? tScriptOp::Open : tScriptOp::Close);
                step.stack = Stack(line, true);
                return Put(line);
            }
            case 4: {
                std::string line = "send";
                tScriptStep& step = Add(tScriptOp::Send);
                step.stack = Stack(line, false);
                step.time = timeout_;
                Data(line, step.bytes);
                return Put(line);
            }
            case 5:
                return ExpectLine();
            case 6: {
                const tTime& time = input_.Pick(kTimes);
                Add(tScriptOp::Wait).time = milliseconds(time.ms);
                return Put("wait" + Sep() + time.text);
            }
            case 7: {
                std::string line = "set";
                tScriptStep& step = Add(tScriptOp::Set);
                step.stack = Stack(line, false);
                step.bytes = input_.Pick(kParams);
                return Put(line + Sep() + step.bytes);
            }
            case 8:
                return RepeatLine();
            case 9:
                if (blocks_.empty()) return;
                return EndLine();
            case 10:
                return Put(input_.Flag() ? "# " + input_.Line() : "");
            default:
                return;
        }
    }

    void StackLine() {
        const int index = static_cast<int>(input_.Below(2));
        const std::string params = input_.Pick(kParams);
        if (!blocks_.empty() || defined_[index]) return;  // made scripts keep these rules
        defined_[index] = true;
        if (!model.stacks[index]) model.stacks[index] = params;
        std::string line = "stack" + Sep() + cli::StackName(index);
        Put(line + Sep() + params);
    }

    void ExpectLine() {
        std::string line = "expect";
        tScriptStep& step = Add(tScriptOp::Expect);
        step.stack = Stack(line, false);
        step.time = timeout_;
        if (input_.Flag()) {
            const std::string expression = input_.Pick(kExpressions);
            std::string reason;
            step.regex = tBytePattern::Compile(expression, reason);
            if (!step.regex) Fail("a made expression does not compile: " + expression);
            line += Sep() + "regex";
            line += Sep() + "/" + expression + "/";
        } else {
            Data(line, step.bytes);
        }
        if (input_.Flag()) {
            const tTime& time = input_.Pick(kTimes);
            step.time = milliseconds(time.ms);
            line += Sep() + "within";
            line += Sep() + time.text;
        }
        Put(line);
    }

    void RepeatLine() {
        const int times = static_cast<int>(input_.Below(4));
        const int count = 1 + times * (input_.Flag() ? 1 : 333'333);
        Put("repeat" + Sep() + std::to_string(count));
        blocks_.push_back({line_, count, {}});
    }

    void EndLine() {
        tBlock block = std::move(blocks_.back());
        blocks_.pop_back();
        Put("end");
        tScriptStep& step = Add(tScriptOp::Repeat);
        step.line = block.line;
        step.count = block.count;
        step.body = std::move(block.steps);
    }

    tInput& input_;
    int line_ = 0;
    milliseconds timeout_{5000};
    std::array<bool, 2> defined_{};
    std::vector<tBlock> blocks_;
};

class tScriptRun {
public:
    explicit tScriptRun(tInput& input) : input_(input) {}

    void Run() {
        std::optional<std::string> given[2];
        for (auto& stack : given)
            if (input_.Below(4) == 0) stack = "NAM=PRT NAM=MBOX";
        if (input_.Flag()) return Raw(given);
        tMaker maker(input_);
        for (int i = 0; i < 2; ++i)
            if (given[i]) maker.model.stacks[i] = given[i];
        maker.Make(kMaxLines);
        tScript script;
        const auto error = Read(maker.text, given, script);
        const bool valid = maker.valid_ && tRules(maker.model).Hold(maker.model.steps);
        if (error && valid)
            Fail("a script the rules allow failed on line " + std::to_string(error->line) + ": " +
                 error->reason);
        if (!error && !valid) Fail("a script that breaks the rules was read");
        if (!error && (!SameSteps(script.steps, maker.model.steps, true) ||
                       script.stacks != maker.model.stacks))
            Fail("a made script read as other steps than made");
        Check(maker.text, error, script, given);
    }

private:
    static std::optional<cli::tScriptError> Read(const std::string& text,
                                                 const std::optional<std::string> given[2],
                                                 tScript& script) {
        std::optional<cli::tScriptError> error;
        Watched("ParseScript", [&] { error = cli::ParseScript(text, given, script); });
        return error;
    }

    void Raw(const std::optional<std::string> given[2]) {
        const auto bytes = input_.Take(16384);
        const std::string text(bytes.begin(), bytes.end());
        tScript script;
        const auto error = Read(text, given, script);
        Check(text, error, script, given);
    }

    // An error names a line; a script read keeps the rules and reads back.
    static void Check(const std::string& text, const std::optional<cli::tScriptError>& error,
                      const tScript& script, const std::optional<std::string> given[2]) {
        int lines = 1;
        for (const char c : text) lines += c == '\n' ? 1 : 0;
        if (error) {
            if (error->line < 1 || error->line > lines)
                Fail("an error on line " + std::to_string(error->line) + " of " +
                     std::to_string(lines));
            if (error->reason.empty()) Fail("an error without a reason");
            return;
        }
        if (!tRules(script).Hold(script.steps)) Fail("a script read breaks the rules");
        const std::string again = tWriter().Write(script);
        tScript reread;
        const auto rereadError = Read(again, given, reread);
        if (rereadError)
            Fail("a script written back fails on line " + std::to_string(rereadError->line) + ": " +
                 rereadError->reason);
        if (!SameSteps(script.steps, reread.steps, false) || reread.stacks != script.stacks)
            Fail("a script written back reads as other steps");
    }

    tInput& input_;
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tScriptRun>(data, size);
}
