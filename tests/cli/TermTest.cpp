// term as a filter over a pseudo-terminal: the test plays the far end on the
// master side.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "channels/serial/SerialPort.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/FarEnd.h"
#include "tests/cli/PtyPhone.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(TermFilter, BytesPipedInReachTheFarEndUnchanged) {
    PtyPair pty;
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    CliProcess term({"term", ComStack(pty)});
    term.Write(all + all);
    FarEnd far(pty);
    EXPECT_TRUE(term.Until([&] { return far.got.size() >= 512; }, [&] { far.Read(); }));
    term.CloseInput();
    EXPECT_EQ(term.Exit([&] { far.Read(); }), 0) << term.Err();
    EXPECT_EQ(far.got, all + all);
    // The layer's default parity, said once when the port opens.
    EXPECT_EQ(term.Err(), "wirelab-cli: " + pty.SlaveName() + " 115200 8O1\n");
}

// socat's link=, a udev rule's name: any path that leads to a terminal.
TEST(TermDevice, ALinkOutsideDevIsOpened) {
    PtyPair pty;
    TempFile link;
    unlink(link.path.c_str());
    ASSERT_EQ(symlink(pty.SlaveName().c_str(), link.path.c_str()), 0);
    CliProcess term({"term", "NAM=COM DEV='" + link.path + "' PAR=N LRB=1000"});
    term.Write("hi");
    FarEnd far(pty);
    EXPECT_TRUE(term.Until([&] { return far.got == "hi"; }, [&] { far.Read(); })) << term.Err();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_EQ(term.Err(), "wirelab-cli: " + link.path + " 9600 8N1\n");
}

struct LineShown {
    const char* keys;
    const char* settings;
};

class TermLineSettings : public testing::TestWithParam<LineShown> {};

TEST_P(TermLineSettings, AreShownOnceWhenThePortOpens) {
    PtyPair pty;
    const CliResult result = RunCli({"term", ComStack(pty) + " " + GetParam().keys}, "");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "wirelab-cli: " + pty.SlaveName() + " " + GetParam().settings + "\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, TermLineSettings,
                         testing::Values(LineShown{"", "115200 8O1"},
                                         LineShown{"PAR=N", "115200 8N1"},
                                         LineShown{"BD=9600 BIT=7 PAR=E STO=2", "9600 7E2"}));

struct Shown {
    const char* format;
    std::string expected;
};

class TermShows : public testing::TestWithParam<Shown> {};

TEST_P(TermShows, TheFarEndsBytesExactly) {
    PtyPair pty;
    CliProcess term({"term", "--format", GetParam().format, ComStack(pty)});
    // Once a byte sent arrives the port is set up; input stays open while the
    // far end's bytes come back.
    term.Write("x");
    FarEnd far(pty);
    ASSERT_TRUE(term.Until([&] { return far.got == "x"; }, [&] { far.Read(); }));
    pty.WriteMaster(std::vector<std::uint8_t>{'1', '2', '\n', 0x00, 0xFE});
    EXPECT_TRUE(term.Until([&] { return term.Out() == GetParam().expected; }))
        << "got: " << term.Out();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_EQ(term.Out(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, TermShows,
                         testing::Values(Shown{"ascii", std::string("12\n\0\xFE", 5)},
                                         Shown{"hex", " $31 $32 $0A $00 $FE\n"},
                                         Shown{"dec", " 49 50 10 0 254\n"}));

// A device that sets the terminal's title, clears the screen and rings,
// between text in UTF-8.
const std::string kDeviceBytes = "ok \xC3\xA9\x1B]0;owned\x07\x1B[2J\\\r\n";

struct Controls {
    const char* name;
    tChildOutput output;
    std::vector<std::string> flags;
    const char* locale;
    std::string shown;
};

class TermControls : public testing::TestWithParam<Controls> {};

TEST_P(TermControls, ReachTheOutputAsEscapesOrUnchangedAsAsked) {
    PtyPair pty;
    std::vector<std::string> args{"term"};
    args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
    args.push_back(ComStack(pty));
    CliProcess term(args, {std::string("LC_ALL=") + GetParam().locale}, GetParam().output);
    term.Write("x");
    FarEnd far(pty);
    ASSERT_TRUE(term.Until([&] { return far.got == "x"; }, [&] { far.Read(); })) << term.Err();
    pty.WriteMaster(kDeviceBytes);
    EXPECT_TRUE(term.Until([&] { return term.Out() == GetParam().shown; }))
        << "got: " << term.Out();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_EQ(term.Out(), GetParam().shown);
}

const std::string kEscaped = "ok \xC3\xA9\\x1B]0;owned\\x07\\x1B[2J\\\\\r\n";

INSTANTIATE_TEST_SUITE_P(
    Outputs, TermControls,
    testing::Values(
        Controls{"TerminalByDefault", tChildOutput::Terminal, {}, "C.UTF-8", kEscaped},
        Controls{"TerminalWithoutUtf8",
                 tChildOutput::Terminal,
                 {},
                 "C",
                 "ok \\xC3\\xA9\\x1B]0;owned\\x07\\x1B[2J\\\\\r\n"},
        Controls{"TerminalAskedRaw",
                 tChildOutput::Terminal,
                 {"--no-show-controls"},
                 "C.UTF-8",
                 kDeviceBytes},
        Controls{"PipeByDefault", tChildOutput::Pipe, {}, "C.UTF-8", kDeviceBytes},
        Controls{"PipeAskedToShow", tChildOutput::Pipe, {"--show-controls"}, "C.UTF-8", kEscaped}),
    [](const testing::TestParamInfo<Controls>& info) { return info.param.name; });

// Runs term with the log options, the far end answering "x" with bytes, until
// they are shown; what the log file holds then.
std::string LoggedSession(const std::vector<std::string>& logOptions, const std::string& path,
                          const std::string& answer) {
    PtyPair pty;
    std::vector<std::string> args{"term", "--log", path};
    args.insert(args.end(), logOptions.begin(), logOptions.end());
    args.push_back(ComStack(pty));
    CliProcess term(args);
    term.Write("x");
    FarEnd far(pty);
    EXPECT_TRUE(term.Until([&] { return far.got == "x"; }, [&] { far.Read(); })) << term.Err();
    pty.WriteMaster(answer);
    EXPECT_TRUE(term.Until([&] { return term.Out().size() == answer.size(); }))
        << term.Out().size();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    return FileText(path);
}

TEST(TermLog, RawHoldsTheBytesReceivedExactly) {
    TempFile log;
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    EXPECT_EQ(LoggedSession({}, log.path, all), all);
    EXPECT_EQ(LoggedSession({"--log-sent"}, log.path, all), "x" + all);
}

TEST(TermLog, LinesHoldTheTimeAndEveryByteVisibleAsTheBenchCaptures) {
    TempFile log;
    const std::string text =
        LoggedSession({"--log-lines", "--log-sent"}, log.path, "\x01\x1B[2Jab\tc\nok\r\n");
    const std::string stamp = "\\[[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}\\] ";
    // A line ends after each LF.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(stamp + "TX x\n" + stamp + "\\\\x01\\\\x1B\\[2Jab\\\\tc\\\\n\n" + stamp +
                         "ok\\\\r\\\\n\n")))
        << text;
}

// A disk that is full: the loss is said and the terminal stops, exit 3.
TEST(TermLog, AWriteThatFailsStopsTheTerminalWith3) {
    PtyPair pty;
    CliProcess term({"term", "--log", "/dev/full", ComStack(pty)});
    term.Write("x");
    FarEnd far(pty);
    ASSERT_TRUE(term.Until([&] { return far.got == "x"; }, [&] { far.Read(); })) << term.Err();
    pty.WriteMaster("lost");
    EXPECT_EQ(term.Exit(), 3) << term.Err();
    EXPECT_NE(term.Err().find("log stopped: /dev/full: No space left on device; stopped"),
              std::string::npos)
        << term.Err();
}

TEST(TermLog, AFileThatCannotBeMadeIsRefusedBeforeThePortOpens) {
    PtyPair pty;
    const CliResult result = RunCli({"term", "--log", "/wirelab-none/log", ComStack(pty)});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err,
              "wirelab-cli: cannot log: /wirelab-none/log: No such file or directory\n");
}

TEST(TermLines, EscapesAndTheLineEndAreAppliedAndABadEscapeIsNamed) {
    PtyPair pty;
    CliProcess term({"term", "--input", "lines", "--eol", "crlf", ComStack(pty)});
    term.Write("AT\\x41\\t1\nbad\\q\nlast\n");
    FarEnd far(pty);
    const std::string expected = "ATA\t1\r\nlast\r\n";
    // Read before the end: closing a pseudo-terminal drops what its far end has not read.
    EXPECT_TRUE(term.Until([&] { return far.got.size() >= expected.size(); }, [&] { far.Read(); }));
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_EQ(far.got, expected);
    EXPECT_NE(term.Err().find("input line 2: column 4: unknown escape \\q"), std::string::npos)
        << term.Err();
    EXPECT_NE(term.Err().find("(not sent)"), std::string::npos) << term.Err();
}

// "abc" from node 1 to node 2, and the same bytes back from node 2 to node 1.
const std::vector<std::uint8_t> kFrameToFar = {0x10, 0x01,          // DLE SOH
                                               0x02, 0x01,          // to node 2, from node 1
                                               0x03, 0x00,          // length 3
                                               0x61, 0x62, 0x63,    // "abc"
                                               0x9F, 0x4A,          // CRC-16/ARC, low byte first
                                               0x10, 0x03};         // DLE ETX
const std::vector<std::uint8_t> kFrameFromFar = {0x10, 0x01,        // DLE SOH
                                                 0x01, 0x02,        // to node 1, from node 2
                                                 0x03, 0x00,        // length 3
                                                 0x61, 0x62, 0x63,  // "abc"
                                                 0xAC, 0x79,        // CRC-16/ARC, low byte first
                                                 0x10, 0x03};       // DLE ETX

TEST(TermPackets, ALineGoesOutAsOneFrameAndAFrameShowsAsOneLine) {
    PtyPair pty;
    CliProcess term({"term", "--input", "lines", "--eol", "none", "--format", "hex",
                     "NAM=PRT NOD=1 DNO=2 LSB=1000 " + ComStack(pty)});
    term.Write("abc\n");
    FarEnd far(pty);
    EXPECT_TRUE(
        term.Until([&] { return far.got.size() >= kFrameToFar.size(); }, [&] { far.Read(); }));
    EXPECT_EQ(far.got, Text(kFrameToFar));
    pty.WriteMaster(kFrameFromFar);
    EXPECT_TRUE(term.Until([&] { return term.Out() == " $61 $62 $63\n"; })) << term.Out();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
}

// The payloads of the PRT frames in bytes, DLE doubling undone.
std::string Payloads(const std::string& bytes) {
    std::string payloads;
    std::size_t at = 0;
    while ((at = bytes.find("\x10\x01", at)) != std::string::npos) {
        std::string frame;
        for (at += 2; at + 1 < bytes.size() && !(bytes[at] == 0x10 && bytes[at + 1] == 0x03);
             ++at) {
            frame += bytes[at];
            if (bytes[at] == 0x10) ++at;  // a doubled DLE
        }
        if (frame.size() < 6) break;
        const std::size_t length = static_cast<std::uint8_t>(frame[2]) |
                                   static_cast<std::size_t>(static_cast<std::uint8_t>(frame[3]))
                                       << 8;
        payloads += frame.substr(4, length);
    }
    return payloads;
}

// Piped in, 20 000 bytes come in chunks longer than LSB takes: they go as
// frames the layer takes, every byte of them.
TEST(TermPackets, BytesPipedInGoAsFramesThatFitLsbEveryByteOfThem) {
    PtyPair pty;
    std::string sent;
    for (int i = 0; i < 20000; ++i) sent += static_cast<char>('a' + i % 26);
    CliProcess term({"term", "NAM=PRT NOD=1 DNO=2 LSB=1000 " + ComStack(pty)});
    term.Write(sent);
    term.CloseInput();
    FarEnd far(pty);
    EXPECT_EQ(term.Exit([&] { far.Read(); }), 0) << term.Err();
    far.Read();
    EXPECT_EQ(Payloads(far.got), sent);
}

// A line longer than the serial port's queue is refused by the layer: the
// program stops with exit 3 and says why, never exit 0 with the line lost.
TEST(TermLines, ALineTheStackRefusesEndsWith3NamingTheLimit) {
    PtyPair pty;
    CliProcess term({"term", "--input", "lines", ComStack(pty)});
    term.Write(std::string(5000, 'z') + "\n");
    term.CloseInput();
    FarEnd far(pty);
    EXPECT_EQ(term.Exit([&] { far.Read(); }), 3) << term.Err();
    EXPECT_NE(
        term.Err().find("send: Error in COM \"Global Error\": message of 5001 bytes is longer "
                        "than the serial port's queue of 4000 bytes"),
        std::string::npos)
        << term.Err();
    EXPECT_NE(term.Err().find("input not sent"), std::string::npos) << term.Err();
}

struct Stop {
    int signal;
    int status;
};

class TermStop : public testing::TestWithParam<Stop> {};

TEST_P(TermStop, AStopSignalEndsItWithItsStatusAndThePortReleased) {
    PtyPair pty;
    CliProcess term({"term", ComStack(pty)});
    term.Write("x");
    FarEnd far(pty);
    ASSERT_TRUE(term.Until([&] { return far.got == "x"; }, [&] { far.Read(); }));
    tPortStatus status = tPortStatus::Ok;
    EXPECT_EQ(OpenPosixSerialPort(pty.SlaveName(), status), nullptr);
    EXPECT_EQ(status, tPortStatus::Busy) << "the terminal holds the port while it runs";
    term.Signal(GetParam().signal);
    EXPECT_EQ(term.Exit(), GetParam().status) << term.Err();
    EXPECT_FALSE(term.Killed()) << "the program ends by itself, the stack closed";
    EXPECT_NE(OpenPosixSerialPort(pty.SlaveName(), status), nullptr);
    EXPECT_EQ(status, tPortStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(Signals, TermStop,
                         testing::Values(Stop{SIGINT, 130}, Stop{SIGTERM, 143}, Stop{SIGHUP, 129}));

TEST(TermStamps, EveryLineBeginsWithTheTimeOfDay) {
    PtyPair pty;
    CliProcess term({"term", "--timestamps", "--format", "hex", ComStack(pty)});
    term.Write("x");
    FarEnd far(pty);
    ASSERT_TRUE(term.Until([&] { return far.got == "x"; }, [&] { far.Read(); }));
    pty.WriteMaster("AB");
    EXPECT_TRUE(term.Until([&] { return term.Out().ends_with("\n"); })) << term.Out();
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_TRUE(
        std::regex_match(term.Out(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}"
                                                " \\$41 \\$42\n")))
        << term.Out();
}

TEST(TermErrors, NameTheRefusedKeyOrTheDeviceAndItsReason) {
    const struct {
        std::string stack;
        int status;
        const char* message;
    } rows[] = {
        {"NAM=COM DEV='/dev/wirelab-none' BD=9600", 3,
         "connect: Error in COM \"Connect Error\" — cannot open /dev/wirelab-none: No such file "
         "or directory"},
        {"NAM=COM DEV='/dev/null'", 3, "cannot use /dev/null: not a terminal device"},
        {"NAM=COM DEV='/dev/null' BD=96OO", 2,
         "refused at key BD (column 25): Error in COM \"ParamString Error\""},
        {"NAM=PRT LSB=1000 NOD=256 NAM=COM", 2, "refused at key NOD (column 18)"},
        {"NAM=PRT LSB=1000 NAM=CMO", 2,
         "refused at key NAM (column 18): Error in PRT \"Next Channel Not Exists\""},
        {"NAM=WIRE", 2, "unknown layer WIRE"},
        {"NAM=COM COM=9 PAR=N", 2,
         "refused at key COM (column 9): Error in COM \"ParamString Error\"; COM takes 1 to 8 "
         "(COM1 is /dev/ttyS0); name any other device by DEV='path'"},
        {"BD=9600", 2, "names no layer"},
        {"NAM=PRT LSB=1000 NAM=MBOX", 2, "needs the other end of the simulated line"},
    };
    for (const auto& row : rows) {
        const CliResult result = RunCli({"term", row.stack});
        EXPECT_EQ(result.status, row.status) << row.stack << ": " << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos)
            << row.stack << ": " << result.err;
    }
}

// A modem that never answers the dial: the modem layer's failure, while the
// stack's own serial layer holds the port, is not blamed on another program.
TEST(TermErrors, ADialNotAnsweredIsNotTakenForAPortHeldElsewhere) {
    PtyPhone far;
    far.phone.holdAnswerOf = "ATD5550100";
    CliProcess term({"term",
                     "NAM=MOD2 MAS=MASTER HWI=OFF I1S='ATZ' I2S='' I3S='' DI1=0 QD1=500 DHL=100 "
                     "DHH=100 PNN='5550100' " +
                         far.ComStack()});
    EXPECT_EQ(term.Exit([&] { far.Pump(); }), 3) << term.Err();
    EXPECT_NE(term.Err().find("connect: Error in MOD2 \"Dial Number Error\"\n"), std::string::npos)
        << term.Err();
    EXPECT_EQ(term.Err().find("held by another program"), std::string::npos) << term.Err();
}

}  // namespace
}  // namespace wirelab::test

namespace wirelab::test {
namespace {

constexpr char EOT = 0x04, STX = 0x02, ETX = 0x03, ACK = 0x06;
const std::string kLecomMaster = "NAM=LECOM NOD=1 DNO=2 SCD=OFF LSB=1000 MAS=MASTER ";
const std::string kLecomSlave = "NAM=LECOM NOD=2 DNO=1 SCD=OFF LSB=1000 MAS=SLAVE ";

TEST(TermLecom, AMasterLineGoesOutAsATelegramAndTheReplyShowsAsOnTheBench) {
    PtyPair pty;
    CliProcess term({"term", kLecomMaster + ComStack(pty)});
    term.Write("write 7 word 0x5678\n");
    FarEnd far(pty);
    const std::string telegram = {EOT, '0', '2',            // node 2
                                  STX, '0', '7',            // code 7
                                  'H', '5', '6', '7', '8',  // a Word in hexadecimal
                                  ETX, 0x40};               // BCC
    EXPECT_TRUE(term.Until([&] { return far.got.size() >= telegram.size(); }, [&] { far.Read(); }));
    EXPECT_EQ(far.got, telegram);
    pty.WriteMaster(std::string(1, ACK));
    EXPECT_TRUE(term.Until([&] { return term.Out() == "Reply: ACK\n"; })) << term.Out();
    term.Write("write 7 word 70000\nlist 7\n");
    term.CloseInput();
    EXPECT_EQ(term.Exit(), 0) << term.Err();
    EXPECT_NE(
        term.Err().find("input line 2: the value must be a number from 0 to 65535 (not sent)"),
        std::string::npos)
        << term.Err();
    EXPECT_NE(term.Err().find("input line 3: a master sends read CODE [SUBCODE] | write CODE "
                              "[SUBCODE] TYPE VALUE (not sent)"),
              std::string::npos)
        << term.Err();
}

TEST(TermLecom, ASlaveShowsTheRequestAndSendsTheReplyTyped) {
    PtyPair pty;
    CliProcess term({"term", kLecomSlave + ComStack(pty)});
    // Connected once a reply typed arrives.
    term.Write("nak\n");
    FarEnd far(pty);
    ASSERT_TRUE(term.Until([&] { return !far.got.empty(); }, [&] { far.Read(); }));
    EXPECT_EQ(far.got, "\x15") << "a NAK reply is the one character";
    pty.WriteMaster(std::string{EOT, '0', '2', STX, '0', '7', 'H', '0', 'A', ETX, 0x3D});
    EXPECT_TRUE(term.Until([&] { return term.Out() == "Write   Code:7  SubCode:0  Byte 10\n"; }))
        << term.Out();
    term.CloseInput();
    EXPECT_EQ(term.Exit([&] { far.Read(); }), 0) << term.Err();
}

}  // namespace
}  // namespace wirelab::test
