#include <QLineEdit>

#include "tests/bench/windows/GuiFixture.h"

namespace wirelab::test {
namespace {

struct LecomFixture : GuiFixture {
    void SetUp() override {
        GuiFixture::SetUp();
        ASSERT_TRUE(ConnectOverSimCom("ChnLecom"));
    }
    void Type(const char* edit, const char* text) {
        auto* line = Find<QLineEdit>(edit);
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    // Sends from one channel and waits for the next line on the other.
    QString Exchange(char from) {
        const char to = from == 'A' ? 'B' : 'A';
        const qsizetype before = Lines(to).size();
        Click(from == 'A' ? "ButtonChnASend" : "ButtonChnBSend");
        if (!TickUntil([&] { return Lines(to).size() > before; })) return "(nothing arrived)";
        return Lines(to).last();
    }
};

TEST_F(LecomFixture, RequestsAndRepliesAreBuiltFromTheEntryWidgets) {
    Type("EditLecomACode", "1000");
    EXPECT_EQ(Exchange('A'), "Read   Code:1000  SubCode:0");
    EXPECT_EQ(Exchange('B'), "Reply: ACK");
    Click("RadioButtonLecomBNAK");
    EXPECT_EQ(Exchange('B'), "Reply: NAK");

    Click("RadioButtonLecomAWrite");
    Click("RadioButtonLecomALong");
    Type("EditLecomASubCode", "$1f");
    EXPECT_EQ(Find<QLineEdit>("EditLecomASubCode")->text(), "$1F")
        << "codes are typed in upper case";
    Type("EditLecomAData", "5");
    EXPECT_EQ(Exchange('A'), "Write   Code:1000  SubCode:31  Long 5");

    Click("RadioButtonLecomBData");
    Click("RadioButtonLecomBString");
    Type("EditLecomBCode", "7");
    Type("EditLecomBData", "hello");
    EXPECT_EQ(Exchange('B'), "Reply  Code:7  SubCode:0  String 'hello'");
    Click("RadioButtonLecomBErrCrc");
    EXPECT_EQ(Exchange('B'), "Reply: Err Crc");
}

TEST_F(LecomFixture, AValueOutOfRangeStopsTheSendWithAModalMessage) {
    Click("RadioButtonLecomAWrite");
    Click("RadioButtonLecomAByte");
    Type("EditLecomAData", "300");
    Click("ButtonChnASend");
    QMessageBox* box = OpenMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Range check error");
    Tick(30);
    EXPECT_TRUE(Lines('B').isEmpty()) << "nothing was sent";
    Click(box->button(QMessageBox::Ok));
    FreeClosedWindows();
    EXPECT_EQ(OpenMessage(), nullptr);
    Type("EditLecomAData", "255");
    EXPECT_EQ(Exchange('A'), "Write   Code:0  SubCode:0  Byte 255");
}

}  // namespace
}  // namespace wirelab::test
