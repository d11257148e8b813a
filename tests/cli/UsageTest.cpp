// --help and --version on the program and on each of its commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/TestName.h"

namespace wirelab::test {
namespace {

std::vector<std::string> Words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

CliResult RunWith(const std::string& command, const char* flag) {
    std::vector<std::string> args = Words(command);
    args.emplace_back(flag);
    return RunCli(args);
}

class Usage : public testing::TestWithParam<const char*> {};

TEST_P(Usage, HelpNamesTheCommandAndEndsWith0) {
    const std::string command = GetParam();
    const CliResult result = RunWith(command, "--help");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string usage = "Usage: wirelab-cli" + (command.empty() ? "" : " " + command);
    EXPECT_NE(result.out.find(usage), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("--version"), std::string::npos) << result.out;
}

TEST_P(Usage, VersionIsTheProgramsAndEndsWith0) {
    const CliResult program = RunWith("", "--version");
    ASSERT_EQ(program.status, 0) << program.err;
    ASSERT_EQ(program.out.rfind("wirelab-cli ", 0), 0u) << program.out;
    const CliResult result = RunWith(GetParam(), "--version");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, program.out);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Usage,
                         testing::Values("", "ports", "term", "run", "link", "sms", "sms send",
                                         "sms list", "decode", "spy", "answer", "replay"),
                         [](const auto& info) {
                             const std::string name = TestName(info.param);
                             return name.empty() ? std::string("Program") : name;
                         });

// help2man makes the manual pages of the help: it parts an option from its
// description at two blanks, so an option line holds only the option and its
// value's form up to there.
bool OnlyTheOption(const std::string& head) {
    std::istringstream in(head);
    for (std::string word; in >> word;) {
        const bool option = word.starts_with("-");
        const bool form = std::isupper(static_cast<unsigned char>(word[0])) != 0 &&
                          (word.find(':') != std::string::npos ||
                           std::none_of(word.begin(), word.end(), ::islower));
        const bool range = word == "in" || word.starts_with("[") || word.ends_with("]") ||
                           std::isdigit(static_cast<unsigned char>(word[0])) != 0;
        if (!option && !form && !range) return false;
    }
    return true;
}

TEST_P(Usage, EveryOptionStandsTwoBlanksApartFromItsDescription) {
    const CliResult result = RunWith(GetParam(), "--help");
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -")) continue;
        const std::size_t gap = line.find("  ", 2);
        EXPECT_TRUE(OnlyTheOption(line.substr(2, gap == std::string::npos ? gap : gap - 2)))
            << line;
    }
}

struct Unknown {
    std::vector<std::string> args;
    const char* message;
};

class UsageUnknown : public testing::TestWithParam<Unknown> {};

TEST_P(UsageUnknown, NamesTheWordAndTheCommandsAndEndsWith2) {
    const CliResult result = RunCli(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              std::string("wirelab-cli: ") + GetParam().message +
                  " (commands: ports, term, run, link, sms, decode, spy, answer, replay; "
                  "wirelab-cli --help tells more)\n");
}

INSTANTIATE_TEST_SUITE_P(Words, UsageUnknown,
                         testing::Values(Unknown{{"bogus"}, "unknown command 'bogus'"},
                                         Unknown{{"--bogus", "term"}, "unknown option '--bogus'"},
                                         Unknown{{}, "a command is needed"}),
                         [](const testing::TestParamInfo<Unknown>& info) {
                             if (info.param.args.empty()) return std::string("Nothing");
                             const std::string& word = info.param.args[0];
                             return TestName(word) + (word.starts_with("-") ? "Option" : "Command");
                         });

}  // namespace
}  // namespace wirelab::test
