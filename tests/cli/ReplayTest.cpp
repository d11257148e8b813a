// wirelab-cli replay: the bytes of one side of a record go to a port, piece
// by piece and in order, and the replay keeps a record of its own that reads
// as the one played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kRecord =
    "wirelab-record 1\n"
    "# a: NAM=COM DEV='/dev/ttyUSB0' BD=9600 LRB=1000\n"
    "A 0 10 02 41\n"
    "B 1000 06\n"
    "A 20000 42 43 0D\n"
    "! 20500 B receive: Error in COM \"Parity Error\"\n"
    "A 40000 FF 00\n";

std::string Stack(const PtyPair& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
}

struct Replayed {
    int status;
    Bytes atDevice;
    std::string err;
};

Replayed Play(const std::vector<std::string>& options, PtyPair& pty, const Bytes& answer = {}) {
    TempFile record;
    WriteFile(record.path, kRecord);
    std::vector<std::string> args{"replay", record.path, Stack(pty)};
    args.insert(args.end(), options.begin(), options.end());
    CliProcess replay(args);
    Replayed result;
    bool answered = answer.empty();
    result.status = replay.Exit([&] {
        const Bytes more = pty.ReadMaster();
        result.atDevice.insert(result.atDevice.end(), more.begin(), more.end());
        if (!answered && !result.atDevice.empty()) {
            pty.WriteMaster(answer);
            answered = true;
        }
    });
    const Bytes rest = pty.ReadMaster();
    result.atDevice.insert(result.atDevice.end(), rest.begin(), rest.end());
    result.err = replay.Err();
    return result;
}

const Bytes kSideA{0x10, 0x02, 0x41, 0x42, 0x43, 0x0D, 0xFF, 0x00};

class ReplaySpeeds : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ReplaySpeeds, SendsTheBytesOfSideAInOrderAndNothingElse) {
    PtyPair pty;
    const Replayed result = Play(GetParam(), pty);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.atDevice, kSideA);
    EXPECT_NE(result.err.find("replayed 3 of 3 pieces, 8 bytes"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Options, ReplaySpeeds,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--speed", "2"},
                                         std::vector<std::string>{"--fast"}),
                         [](const auto& info) {
                             return info.param.empty()          ? std::string("Original")
                                    : info.param[0] == "--fast" ? std::string("Fast")
                                                                : std::string("TwiceAsFast");
                         });

TEST(Replay, SideBAndARecordOfTheReplayThatReadsAsThePlayedOne) {
    PtyPair pty;
    TempFile own;
    const Replayed result =
        Play({"--side", "B", "--record", own.path, "--linger", "300"}, pty, {'o', 'k'});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.atDevice, Bytes{0x06});
    const std::string text = FileText(own.path);
    EXPECT_EQ(text.rfind("wirelab-record 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nB 0 06\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 6F 6B\n"), std::string::npos) << "what came back, as side A: " << text;
    const CliResult again = RunCli({"decode", own.path});
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST(Replay, AMalformedRecordIsRefusedBeforeThePortOpens) {
    TempFile record;
    WriteFile(record.path, "wirelab-record 1\nA 5 01\nC 6 02\n");
    const CliResult result = RunCli({"replay", record.path, "NAM=COM DEV='/dev/null'"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(": line 3: the side \"C\" is neither A nor B"), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace wirelab::test
