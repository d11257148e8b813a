// wirelab-cli answer standing in for a device: a script of wirelab-cli run
// talks to it over two pseudo-terminals joined as a cable, and a file it
// cannot use is refused before any port is opened.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/PtyCable.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

std::string Stack(const PtyPair& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
}

TEST(Answer, TheTextDeviceExampleAnswersTheScriptThatTalksToIt) {
    NullModemCable cable;
    CliProcess device(
        {"answer", "--rules", ExamplesDir() + "/text-device.answers", "-v", Stack(cable.A())});
    // Up once it has shown its line settings.
    ASSERT_TRUE(device.Until([&] { return !device.Err().empty(); }, [&] { cable.Carry(); }))
        << device.Err();
    CliProcess run({"run", ExamplesDir() + "/text-device.script", "--a", Stack(cable.B())});
    const int status = run.Exit([&] {
        cable.Carry();
        device.Until([] { return true; });
    });
    EXPECT_EQ(status, 0) << run.Err() << device.Out() << device.Err();
    device.Signal(SIGINT);
    EXPECT_EQ(device.Exit([&] { cable.Carry(); }), 130);
    EXPECT_NE(device.Err().find("answered 6, left unanswered 0"), std::string::npos)
        << device.Err();
    EXPECT_NE(device.Out().find("received \"ATS7=30\\r\"\nanswered \"S7=30\\r\\nOK\\r\\n\"\n"),
              std::string::npos)
        << device.Out();
}

struct Refused {
    const char* name;
    std::string rules;
    std::string stack;
    std::string message;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class AnswerRefuses : public testing::TestWithParam<Refused> {};

TEST_P(AnswerRefuses, WithUsageStatusAndTheReason) {
    TempFile rules;
    WriteFile(rules.path, GetParam().rules);
    const CliResult result = RunCli({"answer", "--rules", rules.path, GetParam().stack});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AnswerRefuses,
    testing::Values(Refused{"BadLine", "wirelab-answers 1\nwhen \"a\"\nsend \"\\q\"\n",
                            "NAM=COM DEV='/dev/null'", ":3: column 7: unknown escape \\q"},
                    Refused{"LecomMaster", "wirelab-answers 1\nlecom 1 byte 2\n",
                            "NAM=LECOM MAS=MASTER LSB=100 NAM=COM DEV='/dev/null'",
                            "the rules answer as a LECOM slave"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab::test
