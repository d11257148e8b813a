// wirelab-cli spy between two pseudo-terminals: the test is the device at the
// far end of both sides.
#include <signal.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Side(const PtyPair& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=9600 BIT=8 PAR=N STO=1 LRB=1000";
}

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A frame of "abc" from node 1 to node 2.
const Bytes kFrame{0x10, 0x01, 0x02, 0x01, 0x03, 0x00, 'a', 'b', 'c', 0x9F, 0x4A, 0x10, 0x03};

struct SpyBetweenPtys : ::testing::Test {
    PtyPair p;  // side A's device
    PtyPair q;  // side B's device
    Bytes atA;
    Bytes atB;

    void ReadFarEnds() {
        const Bytes a = p.ReadMaster();
        atA.insert(atA.end(), a.begin(), a.end());
        const Bytes b = q.ReadMaster();
        atB.insert(atB.end(), b.begin(), b.end());
    }
    // Both sides are open once the spy has shown their line settings.
    static bool Up(CliProcess& spy) {
        return spy.Until([&] { return Lines(spy.Err()).size() >= 2; });
    }
};

TEST_F(SpyBetweenPtys, ForwardsBothWaysShowsDecodedAndKeepsARecordThatDecodeReadsAlike) {
    TempFile record;
    CliProcess spy(
        {"spy", "--a", Side(p), "--b", Side(q), "--decode", "prt", "--record", record.path});
    ASSERT_TRUE(Up(spy)) << spy.Err();
    p.WriteMaster(kFrame);
    ASSERT_TRUE(spy.Until([&] { return atB.size() >= kFrame.size(); }, [&] { ReadFarEnds(); }));
    q.WriteMaster(std::string("xyz"));
    ASSERT_TRUE(spy.Until([&] { return atA.size() >= 3; }, [&] { ReadFarEnds(); }));
    ASSERT_TRUE(spy.Until([&] { return Lines(spy.Out()).size() >= 2; }));
    spy.Signal(SIGINT);
    EXPECT_EQ(spy.Exit(), 130) << spy.Err();
    EXPECT_EQ(atB, kFrame);
    EXPECT_EQ(atA, (Bytes{'x', 'y', 'z'}));
    const std::vector<std::string> shown = Lines(spy.Out());
    ASSERT_EQ(shown.size(), 2u) << spy.Out();
    EXPECT_EQ(shown[0], "0.000000 A PRT from 1 to 2, length 3, CRC good: $61 $62 $63");
    EXPECT_EQ(shown[1].substr(shown[1].find(' ')), " B no frame: $78 $79 $7A");
    EXPECT_NE(spy.Err().find("from A: 13 bytes, 0 of them refused by B"), std::string::npos)
        << spy.Err();

    const std::string text = FileText(record.path);
    EXPECT_EQ(text.rfind("wirelab-record 1\n# a: " + Side(p) + "\n# b: " + Side(q) + "\n", 0), 0u)
        << text;
    const CliResult decoded = RunCli({"decode", "--prt", record.path});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(Lines(decoded.out), shown);
}

TEST_F(SpyBetweenPtys, JsonLinesNameTheSideAndTheFields) {
    CliProcess spy({"spy", "--a", Side(p), "--b", Side(q), "--decode-a", "prt", "--json"});
    ASSERT_TRUE(Up(spy)) << spy.Err();
    p.WriteMaster(kFrame);
    ASSERT_TRUE(spy.Until([&] { return !Lines(spy.Out()).empty(); }, [&] { ReadFarEnds(); }));
    spy.Signal(SIGTERM);
    EXPECT_EQ(spy.Exit(), 143) << spy.Err();
    const auto json = nlohmann::json::parse(Lines(spy.Out())[0]);
    EXPECT_EQ(json["side"], "A");
    EXPECT_EQ(json["kind"], "prt");
    EXPECT_EQ(json["payload"], "616263");
    EXPECT_EQ(json["crc"], "good");
}

struct Refused {
    const char* name;
    std::string side;
    int status;
    std::string message;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

struct SpyRefuses : ::testing::TestWithParam<Refused> {};

TEST_P(SpyRefuses, ASideThatIsNoDeviceLayer) {
    PtyPair q;
    const CliResult result = RunCli({"spy", "--a", GetParam().side, "--b", Side(q), "-s", "1"});
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SpyRefuses,
    ::testing::Values(
        Refused{"ProtocolOnTop", "NAM=PRT NOD=1 LSB=1000 NAM=COM DEV='/dev/null'", 2,
                "--a: a side of the spy is one layer, COM or NET (read a protocol with --decode)"},
        Refused{"SimulatedLine", "NAM=MBOX", 2,
                "--a: an MBOX layer needs the other end of the simulated line"},
        Refused{"NoSuchDevice", "NAM=COM DEV='/dev/wirelab-no-such-tty' LRB=1000", 3,
                "/dev/wirelab-no-such-tty"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab::test
