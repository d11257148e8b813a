// The modem lines of term: set as asked and told when they change, against a
// scripted COM-PORT server that reports CTS, DSR, RI and DCD as a serial
// port's server does, and drops the connection as a server that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "channels/net/Rfc2217.h"
#include "channels/serial/SerialPort.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ComPortPeer.h"
#include "tests/support/NetFixture.h"

namespace wirelab::test {
namespace {

std::string Rfc2217Stack(const ComPortPeer& peer) {
    return NetKeys(peer.tcp.Port()) + " MODE=RFC2217 BD=115200 PAR=N LRB=1000";
}

// The last SET-CONTROL value of those given, 0 when none came.
std::uint32_t LastControl(const ComPortPeer& peer, std::initializer_list<std::uint32_t> values) {
    for (auto command = peer.commands.rbegin(); command != peer.commands.rend(); ++command)
        if (command->command == tComPort::SetControl &&
            std::find(values.begin(), values.end(), command->value) != values.end())
            return command->value;
    return 0;
}

TEST(TermModemLines, AreSetAsAskedAndToldWhenTheyChange) {
    ComPortPeer peer;
    ASSERT_TRUE(peer.tcp.Listening());
    CliProcess term({"term", "--dtr", "off", "--rts", "on", "--lines", Rfc2217Stack(peer)});
    const auto serve = [&] { peer.Serve(); };
    ASSERT_TRUE(term.Until(
        [&] {
            return term.Err().find("Modem lines: CTS off, DSR off, RI off, DCD off\n") !=
                   std::string::npos;
        },
        serve))
        << term.Err();
    // The layer raised DTR and dropped RTS as its keys say; then the options took over.
    EXPECT_TRUE(term.Until(
        [&] {
            return LastControl(peer, {rfc2217::kDtrOn, rfc2217::kDtrOff}) == rfc2217::kDtrOff &&
                   LastControl(peer, {rfc2217::kRtsOn, rfc2217::kRtsOff}) == rfc2217::kRtsOn;
        },
        serve));
    peer.SendReply(tComPort::NotifyModemState, kModemCTS | kModemDCD);
    EXPECT_TRUE(term.Until(
        [&] { return term.Err().find("Modem lines: CTS on, DCD on\n") != std::string::npos; },
        serve))
        << term.Err();
    peer.SendReply(tComPort::NotifyModemState, kModemCTS);
    EXPECT_TRUE(term.Until(
        [&] { return term.Err().find("Modem lines: DCD off\n") != std::string::npos; }, serve))
        << term.Err();
    // The server goes away: said once, where it was, exit 3.
    peer.tcp.Close();
    EXPECT_EQ(term.Exit(serve), 3) << term.Err();
    EXPECT_NE(term.Err().find("127.0.0.1:" + std::to_string(peer.tcp.Port()) + " gone"),
              std::string::npos)
        << term.Err();
}

// A raw link carries bytes only: a line asked for cannot be set, and the
// program says so instead of going on without it.
TEST(TermModemLines, OnALinkWithoutLinesAreRefusedWith2) {
    ComPortPeer peer;
    ASSERT_TRUE(peer.tcp.Listening());
    CliProcess term({"term", "--dtr", "on", NetKeys(peer.tcp.Port()) + " MODE=RAW"});
    EXPECT_EQ(term.Exit([&] { peer.tcp.Accept(); }), 2) << term.Err();
    EXPECT_NE(term.Err().find("DTR cannot be set: the stack has no serial port with modem lines"),
              std::string::npos)
        << term.Err();
}

}  // namespace
}  // namespace wirelab::test
