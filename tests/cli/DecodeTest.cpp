// wirelab-cli decode over records and raw captures written by the test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct DecodeFile : ::testing::Test {
    void Write(const std::string& bytes) {
        std::ofstream out(file.path, std::ios::binary);
        out << bytes;
    }
    CliResult Decode(std::vector<std::string> options) {
        options.insert(options.begin(), "decode");
        options.push_back(file.path);
        return RunCli(options);
    }
    TempFile file;
};

// A master's read and write requests, and the slave's replies, as the spy records them.
const std::string kLecomRecord =
    "wirelab-record 1\n"
    "# a: NAM=COM DEV='/dev/ttyUSB0' BD=9600 LRB=1000\n"
    "A 0 04 30 32 30 37 05\n"                 // read code 7 of node 2
    "B 1480 02 30 37 48 30 30 30 41 03 3D\n"  // reply: Word 10
    "A 20000 04 30 32 02 30 37 48 35 36\n"    // write, in two reads
    "A 20100 37 38 03 40\n"                   //   ... Word 0x5678
    "B 21000 06\n"                            // ACK
    "A 30000 04 30 32 30 37 05\n"             // read again
    "! 30010 B refused 6 bytes: Error in COM \"Global Error\"\n";

TEST_F(DecodeFile, ARecordReadsAsTelegramsWithTheirTimesAndNotes) {
    Write(kLecomRecord);
    const CliResult result = Decode({"--lecom"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{
                  "0.000000 A LECOM node 2 Read   Code:7  SubCode:0",
                  "0.001480 B LECOM Reply  Code:7  SubCode:0  Word 10, BCC good",
                  "0.020000 A LECOM node 2 Write   Code:7  SubCode:0  Word 22136, BCC good",
                  "0.021000 B LECOM Reply: ACK",
                  "0.030000 A LECOM node 2 Read   Code:7  SubCode:0",
                  "0.030010 B ! refused 6 bytes: Error in COM \"Global Error\"",
              }));
}

TEST_F(DecodeFile, JsonLinesCarryTheFields) {
    Write(kLecomRecord);
    const CliResult result = Decode({"--lecom", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 6u);
    const auto write = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(write["t_us"], 20000);
    EXPECT_EQ(write["side"], "A");
    EXPECT_EQ(write["kind"], "lecom");
    EXPECT_EQ(write["telegram"], "request");
    EXPECT_EQ(write["node"], 2);
    EXPECT_EQ(write["access"], "write");
    EXPECT_EQ(write["type"], "word");
    EXPECT_EQ(write["value"], 0x5678);
    EXPECT_EQ(write["bcc"], "good");
    EXPECT_EQ(write["bytes"], "04303202303748353637380340");
    const auto note = nlohmann::json::parse(lines[5]);
    EXPECT_EQ(note["kind"], "note");
    EXPECT_EQ(note["side"], "B");
}

TEST_F(DecodeFile, ARawCaptureReadsAsTheBytesOfOneDirection) {
    // A frame of "abc" for node 2 from node 1, another with a damaged message, and noise.
    const std::string good(
        "\x10\x01\x02\x01\x03\x00"
        "abc\x9F\x4A\x10\x03",
        13);
    std::string bad = good;
    bad[7] = 'B';
    Write("xy" + good + bad);
    const CliResult result = Decode({"--prt", "--format", "ascii"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                     "A no frame: xy",
                                     "A PRT from 1 to 2, length 3, CRC good: abc",
                                     "A PRT from 1 to 2, length 3, CRC bad: aBc",
                                     "A no frame: J\\x10\\x03",
                                 }));
}

TEST_F(DecodeFile, EachSideHasItsOwnDecoder) {
    Write("wirelab-record 1\nA 0 10 01 02 01 00 00 6D B8 10 03\nB 5 41 54 0D\n");
    const CliResult result = Decode({"--a", "PRT", "--b", "raw"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                     "0.000000 A PRT from 1 to 2, length 0, CRC good:",
                                     "0.000005 B $41 $54 $0D",
                                 }));
}

struct Refused {
    const char* name;
    std::vector<std::string> options;
    std::string file;
    std::string message;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

struct DecodeRefused : DecodeFile, ::testing::WithParamInterface<Refused> {};

TEST_P(DecodeRefused, EndsWith2AndSaysWhy) {
    Write(GetParam().file);
    const CliResult result = Decode(GetParam().options);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Input, DecodeRefused,
    ::testing::Values(Refused{"MalformedLine",
                              {"--at"},
                              "wirelab-record 1\nA 0 41\nA 1 4G\n",
                              ": line 3: \"4G\" is no byte in two hexadecimal digits"},
                      Refused{"TimeBackwards",
                              {"--at"},
                              "wirelab-record 1\nA 5 41\nB 4 42\n",
                              ": line 3: the time 4 is before the line above"},
                      Refused{"UnknownDecoder",
                              {"--a", "modbus"},
                              "",
                              "no decoder \"modbus\": raw, prt, lecom or at"},
                      Refused{"TwoDecoders", {"--prt", "--lecom"}, "", "--prt excludes --lecom"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, AFileThatCannotBeOpenedIsNamed) {
    const CliResult result = RunCli({"decode", "--prt", "/nonexistent/record"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("/nonexistent/record: No such file or directory"), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace wirelab::test
