// link and term over the network port: stack A on ser2net, which serves one
// end of a null-modem cable of two pseudo-terminal pairs; stack B on the
// serial port at the other end, or the test playing the device.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/cli/PtyPhone.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PtyCable.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TcpPeer.h"

namespace wirelab::test {
namespace {

struct OverSer2net : testing::Test {
    void SetUp() override {
        if (Ser2net::Program().empty())
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net; "
                            "scripts/install-deps installs it)";
        server = std::make_unique<Ser2net>(cable.A().SlaveName());
        ASSERT_TRUE(server->Running()) << server->Error();
    }

    std::string NetStack(bool raw) const {
        return NetKeys(raw ? server->RawPort() : server->Rfc2217Port()) +
               (raw ? " MODE=RAW" : " MODE=RFC2217") + " BD=115200 LRB=1000";
    }
    std::string ComStack() { return test::ComStack(cable.B()); }

    NullModemCable cable;
    std::unique_ptr<Ser2net> server;
};

struct NetLink {
    const char* name;
    const char* protocolA;
    const char* protocolB;
    bool raw;
};

class LinkOverSer2net : public OverSer2net, public testing::WithParamInterface<NetLink> {};

TEST_P(LinkOverSer2net, CarriesEveryMessageOnceAndInOrder) {
    CliProcess link({"link", "--a", GetParam().protocolA + NetStack(GetParam().raw), "--b",
                     GetParam().protocolB + ComStack(), "--count", "200", "--size", "0-300",
                     "--json"});
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 0) << link.Err();
    const nlohmann::json report = nlohmann::json::parse(link.Out(), nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << link.Out();
    for (const char* direction : {"a_to_b", "b_to_a"}) {
        const nlohmann::json& figures = report["directions"][direction];
        EXPECT_EQ(figures["received"], 200) << direction;
        EXPECT_EQ(figures["lost"].get<int>() + figures["corrupted"].get<int>() +
                      figures["duplicated"].get<int>() + figures["out_of_order"].get<int>(),
                  0)
            << direction;
    }
    EXPECT_EQ(report["passed"], true) << report.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Stacks, LinkOverSer2net,
                         testing::Values(NetLink{"PrtRfc2217", "NAM=PRT NOD=1 DNO=2 LSB=1000 ",
                                                 "NAM=PRT NOD=2 DNO=1 LSB=1000 ", false},
                                         NetLink{"BytesRaw", "", "", true}),
                         [](const testing::TestParamInfo<NetLink>& info) {
                             return std::string(info.param.name);
                         });

// The test plays the device on the master of the pty that ser2net serves.
TEST_F(OverSer2net, ATerminalFilterSendsWhatIsPipedInAndPrintsWhatTheDeviceAnswers) {
    PtyPair& device = cable.A();
    CliProcess term({"term", "--linger", "200", NetStack(false)});
    // The closing NUL travels too.
    constexpr char kSent[] = "ping \xFF\x00 over RFC 2217";
    const std::string sent(kSent, sizeof kSent);
    term.Write(sent);
    std::vector<std::uint8_t> atDevice;
    ASSERT_TRUE(term.Until([&] { return atDevice.size() >= sent.size(); },
                           [&] {
                               const std::vector<std::uint8_t> more = device.ReadMaster();
                               atDevice.insert(atDevice.end(), more.begin(), more.end());
                           }))
        << term.Err();
    EXPECT_EQ(std::string(atDevice.begin(), atDevice.end()), sent);
    device.WriteMaster("pong \xFF");
    ASSERT_TRUE(term.Until([&] { return term.Out().find("pong \xFF") != std::string::npos; }))
        << term.Out();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
}

// ser2net stopped by its pid while the terminal runs: the loss is said once,
// naming the server, and the terminal ends with 3 instead of running on with
// an error line per input chunk.
TEST_F(OverSer2net, AServerStoppedEndsTheTerminalWith3SaidOnce) {
    PtyPair& device = cable.A();
    CliProcess term({"term", NetStack(false)});
    term.Write("x");
    std::string atDevice;
    ASSERT_TRUE(term.Until([&] { return atDevice == "x"; },
                           [&] {
                               const std::vector<std::uint8_t> more = device.ReadMaster();
                               atDevice.append(more.begin(), more.end());
                           }))
        << term.Err();
    server->Stop();
    for (int i = 0; i < 50; ++i) term.Offer("more input");
    EXPECT_EQ(term.Exit(), 3) << term.Err();
    const std::string gone = "127.0.0.1:" + std::to_string(server->Rfc2217Port()) + " gone";
    EXPECT_NE(term.Err().find(gone), std::string::npos) << term.Err();
    EXPECT_EQ(term.Err().find("Error"), std::string::npos) << term.Err();
    EXPECT_EQ(term.Err().find("gone"), term.Err().rfind("gone")) << term.Err();
}

// Nothing listens on the port: the connect fails at once with its reason.
TEST(TermOverNet, ARefusedConnectEndsWith3AndSaysSo) {
    TcpPeer held("127.0.0.1", false);
    const CliResult result = RunCli({"term", NetKeys(held.Port()) + " CTO=3000"}, "never sent", {});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.err,
              "wirelab-cli: connect: Error in NET \"Connection refused\" — connect to "
              "127.0.0.1:" +
                  std::to_string(held.Port()) + " failed: Connection refused\n");
}

}  // namespace
}  // namespace wirelab::test
