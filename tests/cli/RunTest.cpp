// run: scripts passing and failing, with the exit codes and messages.
#include <signal.h>

#include <gtest/gtest.h>

#include "channels/serial/SerialPort.h"

#include "tests/cli/CliProcess.h"
#include "tests/cli/PtyPhone.h"
#include "tests/support/PtyPair.h"

namespace wirelab::test {
namespace {

std::string Example(const char* name) {
    return ExamplesDir() + "/" + name;
}

TEST(RunExamples, TheSimulatedLineExamplePasses) {
    const CliResult result = RunCli({"run", Example("simline-prt.script")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// A loopback plug on the master: everything written comes back.
TEST(RunExamples, TheLoopbackExamplePassesOverAPseudoTerminalWithAPlug) {
    PtyPair pty;
    CliProcess run({"run", Example("loopback.script"), "--a", ComStack(pty)});
    const int status = run.Exit([&] { pty.WriteMaster(pty.ReadMaster()); });
    EXPECT_EQ(status, 0) << run.Err();
}

TEST(RunExamples, TheModemExamplePassesAgainstTheScriptedPhone) {
    PtyPhone far;
    CliProcess run({"run", Example("modem-at.script"), "--a", far.ComStack()});
    EXPECT_EQ(run.Exit([&] { far.Pump(); }), 0) << run.Err();
    EXPECT_EQ(far.phone.commands, std::vector<std::string>{"AT"});
}

TEST(RunFails, AnExpectThatDoesNotHoldNamesItsLineAndBothSidesInHex) {
    PtyPair pty;
    CliProcess run({"run", Example("loopback.script"), "--a", ComStack(pty)});
    // A plug that turns "ping" into "pong".
    const int status = run.Exit([&] {
        std::vector<std::uint8_t> bytes = pty.ReadMaster();
        for (std::uint8_t& byte : bytes)
            if (byte == 'i') byte = 'o';
        pty.WriteMaster(bytes);
    });
    EXPECT_EQ(status, 1);
    EXPECT_NE(run.Err().find("loopback.script:8: expect A failed after 1 s: expected 70 69 6E 67 "
                             "0D (5 bytes: \"ping\\r\"), arrived 70 6F 6E 67 0D (5 bytes: "
                             "\"pong\\r\")"),
              std::string::npos)
        << run.Err();
}

TEST(RunFails, AParameterStringRefusedWhileRunningNamesItsLine) {
    const std::string script =
        "stack A NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=MBOX\n"
        "stack B NAM=PRT NOD=2 DNO=1 LSB=1000 NAM=MBOX\n"
        "open\n"
        "set B NOD=999\n";
    const CliResult result = RunCli({"run", "-"}, script);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("-:4: set B: the parameter string is refused: Error in PRT "
                              "\"ParamString Error\""),
              std::string::npos)
        << result.err;
}

TEST(RunStop, SigintWhileWaitingEndsWith130AndTheStackClosed) {
    PtyPair pty;
    CliProcess run({"run", "-", "--a", ComStack(pty)});
    run.Write("stack A x\nopen\nsend \"up\"\nwait 600s\n");
    run.CloseInput();
    std::string got;
    ASSERT_TRUE(run.Until([&] { return got == "up"; },
                          [&] {
                              const std::vector<std::uint8_t> bytes = pty.ReadMaster();
                              got.append(bytes.begin(), bytes.end());
                          }));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Exit(), 130) << run.Err();
    tPortStatus status = tPortStatus::Busy;
    EXPECT_NE(OpenPosixSerialPort(pty.SlaveName(), status), nullptr);
}

// Blocks nested deeper than a script may nest them.
std::string DeepRepeats(int depth) {
    std::string script;
    for (int i = 0; i < depth; ++i) script += "repeat 1\n";
    for (int i = 0; i < depth; ++i) script += "end\n";
    return script;
}

struct BadScript {
    const char* name;
    std::string script;
    int line;
    const char* reason;
};

class RunBadScript : public testing::TestWithParam<BadScript> {};

TEST_P(RunBadScript, Exits2NamingTheLineAndTheReasonAndRunsNothing) {
    const std::string stacks =
        "stack A NAM=PRT LSB=1000 NAM=MBOX\nstack B NAM=PRT LSB=1000 NAM=MBOX\n";
    const CliResult result = RunCli({"run", "-"}, stacks + GetParam().script);
    EXPECT_EQ(result.status, 2);
    const std::string where = "wirelab-cli: -:" + std::to_string(GetParam().line + 2) + ": ";
    ASSERT_TRUE(result.err.starts_with(where)) << result.err;
    const std::string message = result.err.substr(0, result.err.find('\n'));
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunBadScript,
    testing::Values(
        BadScript{"UnknownCommand", "open\nsned A \"x\"\n", 2, "unknown command 'sned'"},
        BadScript{"BadEscape", "open\nsend A \"a\\qb\"\n", 2, "column 10: unknown escape \\q"},
        BadScript{"UnclosedText", "open\nsend A \"abc\n", 2, "has no closing quote"},
        BadScript{"OddHex", "open\nsend A hex 10 0\n", 2, "odd number of hexadecimal digits"},
        BadScript{"BadHex", "open\nexpect A hex 4G within 1s\n", 2, "'G' is not a hexadecimal"},
        BadScript{"NoBytes", "open\nsend A\n", 2, "expected a \"quoted text\" or hex"},
        BadScript{"BadRegex", "open\nexpect B regex /a(b/\n", 2, "is invalid: missing )"},
        BadScript{"HugeRepetition", "open\nexpect B regex /a{9999999999999999999}/\n", 2,
                  "is invalid: invalid repetition size: {9999999999999999999}"},
        BadScript{"DeepNesting", DeepRepeats(200000), 101, "repeat blocks nest at most 100 deep"},
        BadScript{"RegexWithoutSlashes", "open\nexpect B regex abc\n", 2, "between slashes"},
        BadScript{"BadDuration", "wait 5\n", 1, "'5' is no duration"},
        BadScript{"TooLong", "wait 2h\n", 1, "'2h' is no duration"},
        BadScript{"BadWithin", "open\nexpect A \"x\" in 2s\n", 2, "expected 'within'"},
        BadScript{"TrailingWords", "open\nsend A \"x\" now\n", 2, "unexpected 'now'"},
        BadScript{"NotOpen", "send A \"x\"\n", 1, "stack A is not open here"},
        BadScript{"ClosedTwice", "open\nclose\nclose A\n", 3, "stack A is not open"},
        BadScript{"OpenedTwice", "open A\nopen\n", 2, "stack A is open already"},
        BadScript{"UndefinedStack", "stack C x\n", 1, "stack needs the name A or B"},
        BadScript{"DefinedTwice", "stack A NAM=MBOX\n", 1, "stack A is defined twice"},
        BadScript{"RepeatCount", "repeat 0\nend\n", 1, "repeat needs a count"},
        BadScript{"RepeatWithoutEnd", "repeat 2\nwait 1ms\n", 1, "this repeat has no end"},
        BadScript{"EndWithoutRepeat", "end\n", 1, "end without repeat"},
        BadScript{"RepeatLeavesOpen", "repeat 2\nopen A\nend\n", 1,
                  "the body of this repeat opens or closes a stack"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* stacks;
    std::size_t size;
    const char* reason;
};

class RunRefusedSend : public testing::TestWithParam<Refused> {};

// The documented exit for a send that did not go out, with the limit named.
TEST_P(RunRefusedSend, EndsWith3NamingTheLimit) {
    const CliResult result =
        RunCli({"run", "-"}, std::string(GetParam().stacks) + "open\nsend A \"" +
                                 std::string(GetParam().size, 'q') + "\"\nexpect B \"q\"\n");
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("-:4: send A: "), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RunRefusedSend,
    testing::Values(Refused{"OverLsb",
                            "stack A NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=MBOX\n"
                            "stack B NAM=PRT NOD=2 DNO=1 LSB=1000 NAM=MBOX\n",
                            1024,
                            "Error in PRT \"Global Error\": message of 1024 bytes is longer "
                            "than LSB=1000"},
                    Refused{"OverTheMailbox", "stack A NAM=MBOX\nstack B NAM=MBOX\n", 1200,
                            "message of 1200 bytes is longer than the simulated line's mailbox "
                            "of 999 bytes"},
                    Refused{"OverTheLongestMessage", "stack A NAM=MBOX\nstack B NAM=MBOX\n", 70000,
                            "message of 70000 bytes is longer than a message may be, 65535 bytes"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(RunGoodScript, AQuoteEscapedInsideATextIsSentAndExpected) {
    const CliResult result =
        RunCli({"run", "-"},
               "stack A NAM=MBOX\nstack B NAM=MBOX\nopen\nsend A \"say \\\"hi\\\" \\\\\"\n"
               "expect B hex 73 61 79 20 22 68 69 22 20 5C within 1s\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

// The times in the messages read as a person writes them.
TEST(RunTimes, AFailedExpectSaysAfterHowManySeconds) {
    const CliResult result = RunCli(
        {"run", "-"}, "stack A NAM=MBOX\nstack B NAM=MBOX\nopen\nexpect A \"x\" within 700ms\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("-:4: expect A failed after 0.7 s: expected 78 (1 bytes: \"x\"), "
                              "arrived nothing"),
              std::string::npos)
        << result.err;
}

TEST(RunTimes, AWaitShowsWholeSecondsWithoutAFraction) {
    CliProcess run({"run", "-v", "-"});
    run.Write("stack A NAM=MBOX\nstack B NAM=MBOX\nopen\nwait 60s\n");
    run.CloseInput();
    EXPECT_TRUE(run.Until([&] { return run.Err().find("-:4: wait 60 s\n") != std::string::npos; }))
        << run.Err();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Exit(), 143) << run.Err();
}

TEST(RunBadStack, AStackThatIsNotDefinedIsNamed) {
    const CliResult result = RunCli({"run", "-"}, "stack A NAM=MBOX\nopen\nsend B \"x\"\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("-:3: stack B is not defined (no 'stack B' line and no --b)"),
              std::string::npos)
        << result.err;
}

TEST(RunBadStack, ARefusedParameterStringNamesItsStackAndKey) {
    const CliResult result = RunCli({"run", "-", "--b", "NAM=PRT LSB=10 NAM=MBOX"},
                                    "stack A NAM=PRT LSB=1000 NAM=MBOX\nopen\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("stack B: the parameter string is refused at key LSB (column 9)"),
              std::string::npos)
        << result.err;
}

TEST(RunBadStack, AMissingScriptFileIsNamedWithTheReason) {
    const CliResult result = RunCli({"run", "/nonexistent/x.script"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("cannot read /nonexistent/x.script: No such file or directory"),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace wirelab::test

namespace wirelab::test {
namespace {

TEST(RunReopen, ASerialStackOpensAgainAfterAClose) {
    PtyPair pty;
    CliProcess run({"run", "-", "--a", "NAM=COM " + pty.DevKey() + " BD=115200 LRB=1000"});
    run.Write(
        "stack A x\n"
        "repeat 3\n"
        "  open A\n"
        "  send A \"once more\"\n"
        "  expect A \"once more\" within 2s\n"
        "  close A\n"
        "end\n");
    run.CloseInput();
    EXPECT_EQ(run.Exit([&] { pty.WriteMaster(pty.ReadMaster()); }), 0) << run.Err();
}

}  // namespace
}  // namespace wirelab::test

namespace wirelab::test {
namespace {

// A far end that sends a long run without a line break, paced as the
// pseudo-terminal takes it, before the text the script waits for.
struct LongRun {
    const char* name;
    const char* expression;
    std::string stream;
};

class RunRegexOverALongRun : public testing::TestWithParam<LongRun> {};

TEST_P(RunRegexOverALongRun, MatchesAtItsEndWithoutCrashing) {
    PtyPair pty;
    CliProcess run({"run", "-", "--a", ComStack(pty)});
    run.Write(std::string("stack A x\nopen\nsend \"go\"\nexpect regex /") + GetParam().expression +
              "/ within 20s\n");
    run.CloseInput();
    std::string heard;
    std::size_t written = 0;
    const std::string& stream = GetParam().stream;
    const int status = run.Exit([&] {
        const std::vector<std::uint8_t> bytes = pty.ReadMaster();
        heard.append(bytes.begin(), bytes.end());
        if (heard.find("go") == std::string::npos || written == stream.size()) return;
        written +=
            pty.WriteMasterSome(reinterpret_cast<const std::uint8_t*>(stream.data()) + written,
                                std::min<std::size_t>(stream.size() - written, 4096));
    });
    EXPECT_EQ(status, 0) << run.Err();
    EXPECT_EQ(written, stream.size());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RunRegexOverALongRun,
    testing::Values(
        LongRun{"AnythingThenOk", ".*OK", std::string(60000, 'x') + "OK"},
        LongRun{"NoCarriageReturnThenOk", "[^\\r]*\\r\\nOK", std::string(60000, 'y') + "\r\nOK"},
        LongRun{"DigitsThenCr", "pong [0-9]+\\r", "pong " + std::string(50000, '4') + "\r"}),
    [](const testing::TestParamInfo<LongRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab::test
