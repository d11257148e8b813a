// link: two stacks against each other over the simulated line and over two
// pseudo-terminal pairs joined by the test like a null-modem cable.
#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "channels/serial/SerialPort.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/PtyPhone.h"
#include "tests/support/PtyCable.h"

namespace wirelab::test {
namespace {

const std::string kPrtA = "NAM=PRT NOD=1 DNO=2 LSB=1000 ";
const std::string kPrtB = "NAM=PRT NOD=2 DNO=1 LSB=1000 ";

nlohmann::json Report(const std::string& out) {
    nlohmann::json report = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << out;
    return report;
}

void ExpectEveryMessageOnceInOrder(const nlohmann::json& report, int count) {
    for (const char* direction : {"a_to_b", "b_to_a"}) {
        const nlohmann::json& figures = report["directions"][direction];
        EXPECT_EQ(figures["sent"], count) << direction;
        EXPECT_EQ(figures["received"], count) << direction;
        EXPECT_EQ(figures["lost"], 0) << direction;
        EXPECT_EQ(figures["duplicated"], 0) << direction;
        EXPECT_EQ(figures["corrupted"], 0) << direction;
        EXPECT_EQ(figures["out_of_order"], 0) << direction;
        EXPECT_EQ(figures["payload_bytes_received"], figures["payload_bytes_sent"]) << direction;
        EXPECT_GT(figures["payload_bytes_per_second"], 0) << direction;
    }
    EXPECT_EQ(report["errors"].size(), 0u) << report.dump();
    EXPECT_EQ(report["passed"], true);
}

TEST(LinkSimLine, PrtCarriesEveryMessageOnceAndInOrder) {
    const CliResult result = RunCli({"link", "--a", kPrtA + "NAM=MBOX", "--b", kPrtB + "NAM=MBOX",
                                     "--count", "2000", "--size", "0-900", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    const nlohmann::json report = Report(result.out);
    ExpectEveryMessageOnceInOrder(report, 2000);
    EXPECT_EQ(report["payload_sizes"], "0-900");
}

TEST(LinkSimLine, AStackNameThatIsNoUtf8ComesReplacedInTheJson) {
    const CliResult result =
        RunCli({"link", "--a", "NAM=MBOX DNA=L\xE9", "--b", "NAM=MBOX", "--count", "5", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    const nlohmann::json report = Report(result.out);
    EXPECT_EQ(report["stacks"]["a"], "NAM=MBOX DNA=L\uFFFD");
}

TEST(LinkSimLine, AReportAsTextEndsWithTheVerdict) {
    const CliResult result =
        RunCli({"link", "--a", "NAM=MBOX", "--b", "NAM=MBOX", "--count", "50", "--seed", "7"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("seed 7"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nresult: pass\n"), std::string::npos) << result.out;
}

// Two pseudo-terminal pairs and the test in between as the cable; the damage
// of its direction from A to B may change the bytes on their way.
using Cable = NullModemCable;

struct PtyLink {
    const char* name;
    std::string protocolA;
    std::string protocolB;
};

class LinkOverPtys : public testing::TestWithParam<PtyLink> {};

TEST_P(LinkOverPtys, CarriesEveryMessageOnceAndInOrder) {
    Cable cable;
    CliProcess link({"link", "--a", GetParam().protocolA + ComStack(cable.A()), "--b",
                     GetParam().protocolB + ComStack(cable.B()), "--count", "300", "--json"});
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 0) << link.Err();
    ExpectEveryMessageOnceInOrder(Report(link.Out()), 300);
}

TEST_P(LinkOverPtys, FindsTheDamageABadCableDoes) {
    Cable cable;
    int passed = 0;
    // Every 500th byte from A to B gets one bit flipped.
    cable.aToB.damage = [&passed](std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t& byte : bytes)
            if (++passed % 500 == 0) byte ^= 0x08;
    };
    CliProcess link({"link", "--a", GetParam().protocolA + ComStack(cable.A()), "--b",
                     GetParam().protocolB + ComStack(cable.B()), "--count", "300", "--size",
                     "50-100", "--drain-timeout", "1", "--json"});
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 1) << link.Err();
    const nlohmann::json report = Report(link.Out());
    const nlohmann::json& ab = report["directions"]["a_to_b"];
    EXPECT_GT(ab["lost"].get<int>() + ab["corrupted"].get<int>(), 0) << report.dump(2);
    EXPECT_EQ(report["directions"]["b_to_a"]["lost"], 0) << "B to A is undamaged";
    EXPECT_EQ(report["passed"], false);
}

INSTANTIATE_TEST_SUITE_P(Stacks, LinkOverPtys,
                         testing::Values(PtyLink{"raw", "", ""}, PtyLink{"prt", kPrtA, kPrtB}),
                         [](const testing::TestParamInfo<PtyLink>& info) {
                             return std::string(info.param.name);
                         });

// A byte stream has no message bounds: the bytes of one damaged record
// that are skipped before the next good one are one damage, not many.
TEST(LinkOverPtysRaw, ADamagedRecordBetweenTwoGoodOnesCountsOnce) {
    Cable cable;
    int passed = 0;
    // Records of 12 + 40 bytes: a payload byte of the second one flipped.
    cable.aToB.damage = [&passed](std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t& byte : bytes)
            if (++passed == 52 + 30) byte ^= 0x40;
    };
    CliProcess link({"link", "--a", ComStack(cable.A()), "--b", ComStack(cable.B()), "--count", "3",
                     "--size", "40", "--drain-timeout", "1", "--json"});
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 1) << link.Err();
    const nlohmann::json ab = Report(link.Out())["directions"]["a_to_b"];
    EXPECT_EQ(ab["received"], 2) << ab.dump();
    EXPECT_EQ(ab["corrupted"], 1) << ab.dump();
    EXPECT_EQ(ab["lost"], 1) << ab.dump();
}

TEST(LinkOverPtysPrt, NamesTheCrcErrorsOfABadCable) {
    Cable cable;
    int passed = 0;
    cable.aToB.damage = [&passed](std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t& byte : bytes)
            if (++passed % 700 == 0) byte ^= 0x01;
    };
    CliProcess link({"link", "--a", kPrtA + ComStack(cable.A()), "--b", kPrtB + ComStack(cable.B()),
                     "--count", "300", "--size", "100", "--drain-timeout", "1", "--json"});
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 1) << link.Err();
    const nlohmann::json report = Report(link.Out());
    ASSERT_FALSE(report["errors"].empty()) << report.dump(2);
    EXPECT_EQ(report["errors"][0]["error"], "B receive: Error in PRT \"CRC Error\"");
}

TEST(LinkStop, SigintEndsATimedRunWith130ItsReportAndThePortsReleased) {
    Cable cable;
    CliProcess link({"link", "--a", ComStack(cable.A()), "--b", ComStack(cable.B()), "--seconds",
                     "600", "--json"});
    // Under way once bytes pass the cable.
    std::size_t carried = 0;
    ASSERT_TRUE(link.Until([&] { return carried > 1000; },
                           [&] {
                               const std::vector<std::uint8_t> bytes = cable.A().ReadMaster();
                               carried += bytes.size();
                               cable.B().WriteMasterSome(bytes.data(), bytes.size());
                           }));
    link.Signal(SIGINT);
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 130) << link.Err();
    const nlohmann::json report = Report(link.Out());
    EXPECT_EQ(report["interrupted"], true);
    for (const PtyPair* pty : {&cable.A(), &cable.B()}) {
        tPortStatus status = tPortStatus::Busy;
        EXPECT_NE(OpenPosixSerialPort(pty->SlaveName(), status), nullptr) << pty->SlaveName();
    }
}

TEST(LinkUsage, BadSizesAndRecordStacksAreRefusedWith2) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"--size", "9-3"}, "--size wants a byte count or a range"},
        {{"--size", "70000"}, "--size wants a byte count or a range"},
        {{"--size", "x"}, "--size wants a byte count or a range"},
        {{"--seconds", "-1"},
         "--seconds: '-1' is no number of seconds above 0 and up to 100000000"},
        {{"--seconds", "1e300"}, "is no number of seconds above 0"},
        {{"--seconds", "5", "--count", "3"}, "excludes"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"link", "--a", "NAM=MBOX", "--b", "NAM=MBOX"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2) << row.args[1];
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
    const CliResult lecom =
        RunCli({"link", "--a", "NAM=LECOM LSB=1000 NAM=MBOX", "--b", "NAM=MBOX"});
    EXPECT_EQ(lecom.status, 2);
    EXPECT_NE(lecom.err.find("stack A: link tests run over byte and packet stacks"),
              std::string::npos)
        << lecom.err;
}

}  // namespace
}  // namespace wirelab::test
