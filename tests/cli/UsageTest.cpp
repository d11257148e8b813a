// --help and --version on the program and on each of its commands.
#include <gtest/gtest.h>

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
                                         "sms list"),
                         [](const auto& info) {
                             const std::string name = TestName(info.param);
                             return name.empty() ? std::string("Program") : name;
                         });

}  // namespace
}  // namespace wirelab::test
