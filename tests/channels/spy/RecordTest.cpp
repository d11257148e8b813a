#include "channels/spy/Record.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace wirelab {
namespace {

using tKind = tRecordLine::tKind;

std::vector<tRecordLine> ReadAll(const std::string& text, std::string& error) {
    tRecordReader reader;
    std::vector<tRecordLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (auto read = reader.Line(line)) lines.push_back(*read);
    }
    error = reader.Error();
    return lines;
}

TEST(Record, LinesAreWrittenAsDocumented) {
    EXPECT_EQ(RecordHeader(), "wirelab-record 1\n");
    EXPECT_EQ(RecordComment("a: NAM=COM COM=1"), "# a: NAM=COM COM=1\n");
    EXPECT_EQ(RecordText({tKind::Data, tSide::A, 0, {0x10, 0x01, 0xFF}, {}}), "A 0 10 01 FF\n");
    EXPECT_EQ(RecordText({tKind::Note, tSide::B, 1520, {}, "refused 3 bytes"}),
              "! 1520 B refused 3 bytes\n");
    // A note stays one line.
    EXPECT_EQ(RecordText({tKind::Note, tSide::A, 7, {}, "two\nlines\r"}), "! 7 A two lines \n");
}

TEST(Record, WhatIsWrittenReadsBack) {
    const std::vector<tRecordLine> lines{
        {tKind::Data, tSide::A, 0, {0x41}, {}},
        {tKind::Data, tSide::B, 12, {0x00, 0x10, 0xAB}, {}},
        {tKind::Note, tSide::B, 12, {}, "receive: Error in COM \"Parity Error \""},
        {tKind::Data, tSide::A, 4'000'000'000'000, {}, {}},
    };
    std::string text = RecordHeader() + RecordComment("b: NAM=MBOX") + "\n";
    for (const tRecordLine& line : lines) text += RecordText(line);
    std::string error;
    const std::vector<tRecordLine> read = ReadAll(text, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(read.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(read[i].kind, lines[i].kind) << i;
        EXPECT_EQ(read[i].side, lines[i].side) << i;
        EXPECT_EQ(read[i].timeUs, lines[i].timeUs) << i;
        EXPECT_EQ(read[i].bytes, lines[i].bytes) << i;
        EXPECT_EQ(read[i].text, lines[i].text) << i;
    }
}

TEST(Record, IsKnownByItsFirstLine) {
    EXPECT_TRUE(tRecordReader::IsRecord("wirelab-record 1\nA 0 41\n"));
    EXPECT_TRUE(tRecordReader::IsRecord("wirelab-record 1\r\n"));
    EXPECT_FALSE(tRecordReader::IsRecord("wirelab-record 12\n"));
    EXPECT_FALSE(tRecordReader::IsRecord("\x10\x01\x02"));
}

struct BadLine {
    const char* name;
    std::string text;
    std::string error;
};
void PrintTo(const BadLine& c, std::ostream* os) {
    *os << c.name;
}

struct RecordBadLine : ::testing::TestWithParam<BadLine> {};

TEST_P(RecordBadLine, IsRefusedWithItsNumberAndWhy) {
    std::string error;
    ReadAll(GetParam().text, error);
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecordBadLine,
    ::testing::Values(BadLine{"NoHeader", "A 0 41\n",
                              "line 1: not a record: the first line is not \"wirelab-record 1\""},
                      BadLine{"Side", "wirelab-record 1\nC 0 41\n",
                              "line 2: the side \"C\" is neither A nor B"},
                      BadLine{"Time", "wirelab-record 1\nA 1x 41\n",
                              "line 2: the time \"1x\" is no number of microseconds"},
                      BadLine{"NoTime", "wirelab-record 1\nA\n",
                              "line 2: the time \"\" is no number of microseconds"},
                      BadLine{"Backwards", "wirelab-record 1\nA 5 41\nB 4 42\n",
                              "line 3: the time 4 is before the line above"},
                      BadLine{"Byte", "wirelab-record 1\nA 0 41 4\n",
                              "line 2: \"4\" is no byte in two hexadecimal digits"},
                      BadLine{"NoteSide", "wirelab-record 1\n! 0 X text\n",
                              "line 2: the side \"X\" is neither A nor B"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirelab
