// Hardware that goes away under a running program, as in the field: a
// pseudo-terminal whose far end closes, a device unplugged, a server that
// drops the connection. The loss is said once, with what and where, and the
// program ends with 3; term --reconnect waits for a name that stays.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/cli/CliProcess.h"
#include "tests/cli/FarEnd.h"
#include "tests/cli/PtyPhone.h"
#include "tests/support/PtyCable.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The terminal is connected once a byte it was given reaches the far end.
void AwaitConnected(CliProcess& term, FarEnd& far, const std::string& byte) {
    term.Write(byte);
    ASSERT_TRUE(
        term.Until([&] { return far.got.find(byte) != std::string::npos; }, [&] { far.Read(); }))
        << term.Err();
}

// Whether input goes on coming after the loss: it must not turn into an error
// line each, and without it the loss must be noticed all the same.
class TermLost : public testing::TestWithParam<bool> {};

TEST_P(TermLost, AFarEndThatClosesEndsItWith3SaidOnce) {
    PtyPair pty;
    CliProcess term({"term", ComStack(pty)});
    FarEnd far(pty);
    AwaitConnected(term, far, "x");
    pty.CloseMaster();
    if (GetParam())
        for (int i = 0; i < 20; ++i) term.Offer("more");
    EXPECT_EQ(term.Exit(), 3) << term.Err();
    EXPECT_NE(term.Err().find("wirelab-cli: " + pty.SlaveName() + " gone\n"), std::string::npos)
        << term.Err();
    EXPECT_EQ(Count(term.Err(), "gone"), 1U) << term.Err();
    EXPECT_EQ(Count(term.Err(), "Error"), 0U) << term.Err();
}

INSTANTIATE_TEST_SUITE_P(Input, TermLost, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "GoingOn" : "Ended";
                         });

TEST(TermReconnect, DoesNotWaitForAPseudoTerminalsNumber) {
    PtyPair pty;
    CliProcess term({"term", "--reconnect", ComStack(pty)});
    FarEnd far(pty);
    AwaitConnected(term, far, "x");
    pty.CloseMaster();
    EXPECT_EQ(term.Exit(), 3) << term.Err();
    EXPECT_NE(term.Err().find("not waiting for it: " + pty.SlaveName() + " is a pseudo-terminal"),
              std::string::npos)
        << term.Err();
}

// A link of the user's own (socat's link=) stays with the device: once it
// leads to a terminal again the stack is built again there, and what was
// piped in meanwhile goes out.
TEST(TermReconnect, FollowsALinkOfTheUsersOwnAndSendsWhatWaited) {
    TempFile link;
    unlink(link.path.c_str());
    auto first = std::make_unique<PtyPair>();
    ASSERT_EQ(symlink(first->SlaveName().c_str(), link.path.c_str()), 0);
    CliProcess term({"term", "--reconnect", "NAM=COM DEV='" + link.path + "' PAR=N LRB=1000"});
    FarEnd far(*first);
    AwaitConnected(term, far, "a");
    first.reset();
    ASSERT_TRUE(term.Until([&] { return term.Err().find("waiting for it") != std::string::npos; }))
        << term.Err();
    term.Write("b");
    PtyPair second;
    const std::string moved = link.path + ".new";
    ASSERT_EQ(symlink(second.SlaveName().c_str(), moved.c_str()), 0);
    ASSERT_EQ(std::rename(moved.c_str(), link.path.c_str()), 0);
    FarEnd back(second);
    EXPECT_TRUE(term.Until([&] { return back.got == "b"; }, [&] { back.Read(); })) << term.Err();
    term.Write("c");
    EXPECT_TRUE(term.Until([&] { return back.got == "bc"; }, [&] { back.Read(); })) << term.Err();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_NE(term.Err().find(link.path + " gone\n"), std::string::npos) << term.Err();
    EXPECT_NE(term.Err().find("reconnected to " + link.path + "\n"), std::string::npos)
        << term.Err();
}

TEST(RunLost, AFarEndThatClosesEndsTheScriptWith3AtItsLine) {
    PtyPair pty;
    CliProcess run({"run", "-", "--a", ComStack(pty)});
    run.Write("stack A NAM=COM\nopen A\nsend A \"x\"\nexpect A \"never\" within 60s\n");
    run.CloseInput();
    FarEnd far(pty);
    ASSERT_TRUE(run.Until([&] { return far.got == "x"; }, [&] { far.Read(); })) << run.Err();
    pty.CloseMaster();
    EXPECT_EQ(run.Exit(), 3) << run.Err();
    EXPECT_NE(run.Err().find("-:4: stack A: " + pty.SlaveName() + " gone\n"), std::string::npos)
        << run.Err();
    EXPECT_EQ(Count(run.Err(), "gone"), 1U) << run.Err();
}

// A link test over a cable whose one end goes away stops at once, instead of
// counting every send after it as lost until the time is up.
TEST(LinkLost, ACableEndThatGoesAwayStopsTheTestWith3) {
    NullModemCable cable;
    CliProcess link({"link", "--seconds", "600", "--a",
                     "NAM=PRT NOD=1 DNO=2 LSB=1000 " + ComStack(cable.A()), "--b",
                     "NAM=PRT NOD=2 DNO=1 LSB=1000 " + ComStack(cable.B())});
    // Messages go both ways first.
    ASSERT_TRUE(link.Until([&] { return cable.Carried() > 2000; }, [&] { cable.Carry(); }))
        << link.Err();
    cable.A().CloseMaster();
    EXPECT_EQ(link.Exit([&] { cable.Carry(); }), 3) << link.Err();
    EXPECT_NE(link.Err().find("stack A: " + cable.A().SlaveName() + " gone"), std::string::npos)
        << link.Err();
    EXPECT_NE(link.Out().find("result: FAIL"), std::string::npos) << link.Out();
}

}  // namespace
}  // namespace wirelab::test
