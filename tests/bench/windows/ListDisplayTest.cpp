// The channel lists as a user meets them: every byte visible, error lines
// that say what went wrong, a format switch that draws old lines anew, the
// scroll-back limit, time stamps and echo, capture and saving to a file.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include <ostream>
#include <string>

#include "channels/mbox/ChnMBox.h"
#include "tests/bench/windows/GuiFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

struct ListDisplay : GuiFixture {
    // Bytes arriving on channel A's side of the simulated line in one go.
    static void ArriveOnA(const std::string& bytes) {
        for (const char c : bytes) MailBox1->Put(static_cast<std::uint8_t>(c));
    }

    // Sends from A and waits for B, then from B and waits for A.
    void Exchange() {
        const qsizetype onA = Lines('A').size();
        const qsizetype onB = Lines('B').size();
        Click("ButtonChnASend");
        ASSERT_TRUE(TickUntil([&] { return Lines('B').size() > onB; }));
        Click("ButtonChnBSend");
        ASSERT_TRUE(TickUntil([&] { return Lines('A').size() > onA; }));
    }

    // Opens a channel's file dialog from the menu, fills it and presses its
    // button; the dialog if it is still open.
    QDialog* FileDialog(const char* action, const char* dialog, const std::string& file,
                        const char* mode = nullptr, bool withSent = false) {
        QDialog* form = OpenFromMenu(action, dialog);
        if (form == nullptr) return nullptr;
        QTest::keyClicks(form->findChild<QLineEdit*>("EditFilePath"), QString::fromStdString(file));
        if (mode != nullptr) Click(form->findChild<QAbstractButton*>(mode));
        if (withSent) Click(form->findChild<QAbstractButton*>("CheckBoxCaptureSent"));
        const QPointer<QDialog> stays(form);
        Click(form->findChild<QAbstractButton*>("ButtonGo"));
        FreeClosedWindows();
        return stays.data();  // nullptr once the dialog closed
    }

    TempFile file;
    const std::string& path = file.path;
};

TEST_F(ListDisplay, OKCRLFREADYCRLFShowsWholeInASCIIAndCopiesAsShown) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Click("RadioButtonAscii");
    ArriveOnA("OK\r\nREADY\r\n");
    ASSERT_TRUE(TickUntil([&] { return !Lines('A').isEmpty(); }));
    EXPECT_EQ(Lines('A'), QStringList{R"(OK\r\nREADY\r\n)"});
    ArriveOnA(std::string("\x00\x1B\x7F\x9F", 4));
    ASSERT_TRUE(TickUntil([&] { return Lines('A').size() == 2; }));
    EXPECT_EQ(Lines('A')[1], R"(\x00\x1B\x7F\x9F)");

    tLineListView* list = List('A');
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), R"(OK\r\nREADY\r\n)");

    // With a new line after each LF.
    SetOptions([&](QDialog& options) {
        Click(options.findChild<QAbstractButton*>("CheckBoxBreakOnLineFeed"));
    });
    EXPECT_TRUE(BreakOnLineFeed());
    ArriveOnA("OK\r\nREADY\r\n");
    ASSERT_TRUE(TickUntil([&] { return Lines('A').size() == 4; }));
    EXPECT_EQ(Lines('A').mid(2), (QStringList{R"(OK\r\n)", R"(READY\r\n)"}));
}

struct DetailCase {
    const char* hw;
    const char* line;
};

std::ostream& operator<<(std::ostream& out, const DetailCase& c) {
    return out << c.hw;
}

class ErrorLine : public ListDisplay, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(ErrorLine, NamesWhatWentWrong) {
    TypeInto("EditParamHW_A", GetParam().hw);
    Click("ButtonChnAInit");
    ASSERT_TRUE(TickUntil([&] { return !Lines('A').isEmpty(); }));
    EXPECT_EQ(Lines('A')[0], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Hardware, ErrorLine,
    ::testing::Values(
        DetailCase{"NAM=COM DEV='/dev/wirelab-missing' BD=9600",
                   "ChConnect Error in COM \"Connect Error\": /dev/wirelab-missing: No such file "
                   "or directory"},
        DetailCase{"NAM=COM COM=1 BD=96OO BIT=8 PAR=N STO=1 LRB=1000",
                   "ChSetParam Error in COM \"ParamString Error\": BD=96OO"}));

TEST_F(ListDisplay, AFormatSwitchDrawsTheOldLinesAnew) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    Click("ButtonChnASend");
    Click("ButtonChnASend");
    ASSERT_TRUE(TickUntil([&] { return Lines('B').size() == 2; }));
    EXPECT_EQ(Lines('B'), (QStringList{" $31 $32 $33", " $31 $32 $33"}));
    Click("RadioButtonAscii");
    EXPECT_EQ(Lines('B'), (QStringList{"123", "123"}));
    Click("RadioButtonDec");
    EXPECT_EQ(Lines('B'), (QStringList{" 49 50 51", " 49 50 51"}));
}

TEST_F(ListDisplay, AListHoldsAtItsLimitAndSaysHowManyLinesWent) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Click("RadioButtonDec");
    for (int line = 0; line < 10500; ++line) {
        MailBox1->Put(static_cast<std::uint8_t>(line % 256));
        Tick();
    }
    tLineListView* list = List('A');
    ASSERT_EQ(list->LineCount(), 10001);
    EXPECT_EQ(list->LineText(0), "[500 older lines dropped]");
    EXPECT_EQ(list->LineText(1), " " + QString::number(500 % 256));
    EXPECT_EQ(list->LineText(10000), " " + QString::number(10499 % 256));
    EXPECT_GE(list->TopLine(), 10001 - list->viewport()->height() / tLineListView::kLineHeight);

    SetOptions([&](QDialog& options) {
        auto* lines = options.findChild<QSpinBox*>("SpinBoxScrollBack");
        ASSERT_EQ(lines->value(), 10000);
        lines->setFocus();
        QTest::keyClick(lines, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(lines, "100");
    });
    EXPECT_EQ(list->LineCount(), 101);
    EXPECT_EQ(list->LineText(0), "[10400 older lines dropped]");
    Click("ButtonChnAClear");
    EXPECT_EQ(list->LineCount(), 0);
}

TEST_F(ListDisplay, TimeStampedLinesAndEchoedSentLines) {
    FakeClock clock;
    SetOptions([&](QDialog& options) {
        ChooseItem(options.findChild<QComboBox*>("ComboBoxTimeStamps"), 1);
        Click(options.findChild<QAbstractButton*>("CheckBoxEchoSent"));
    });
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    Click("ButtonChnASend");
    EXPECT_EQ(Lines('A'), QStringList{"[12:34:56.789] TX  $31 $32 $33"});
    clock.Advance(250);
    ASSERT_TRUE(TickUntil([&] { return !Lines('B').isEmpty(); }));
    EXPECT_EQ(Lines('B'), QStringList{"[12:34:57.039]  $31 $32 $33"});
    clock.Advance(40);
    Click("ButtonChnBSend");
    EXPECT_EQ(Lines('B').last(), "[12:34:57.079] TX  $61 $62 $63");

    SetOptions([&](QDialog& options) {
        ChooseItem(options.findChild<QComboBox*>("ComboBoxTimeStamps"), 2);
    });
    EXPECT_EQ(Lines('B'), (QStringList{"[+0 ms]  $31 $32 $33", "[+40 ms] TX  $61 $62 $63"}));
}

struct CaptureCase {
    const char* mode;
    std::string file;  // what channel A's capture holds after the session
};

std::ostream& operator<<(std::ostream& out, const CaptureCase& c) {
    return out << c.mode;
}

class CaptureSession : public ListDisplay, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureSession, HoldsTheSessionAndIsFlushedOnDone) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    EXPECT_FALSE(Find<QLabel>("LabelCaptureA")->isVisible());
    EXPECT_EQ(FileDialog("MenuCaptureA", "FormCapture", path, GetParam().mode, true), nullptr);
    Tick();
    EXPECT_TRUE(Find<QLabel>("LabelCaptureA")->isVisible());
    EXPECT_EQ(Find<QAction>("MenuCaptureA")->text(), "Stop Capture A");
    Exchange();
    Exchange();
    Click("ButtonChnABDone");
    ASSERT_TRUE(BothAre("Channel not Inited"));
    EXPECT_FALSE(Find<QLabel>("LabelCaptureA")->isVisible());
    EXPECT_EQ(FileText(path), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CaptureSession,
    ::testing::Values(CaptureCase{"RadioButtonCaptureRaw", "123abc123abc"},
                      CaptureCase{
                          "RadioButtonCaptureLines",
                          "TX  $31 $32 $33\n $61 $62 $63\nTX  $31 $32 $33\n $61 $62 $63\n"}));

TEST_F(ListDisplay, ACapturePathThatCannotBeWrittenIsToldAndNothingElseStops) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    QDialog* form = FileDialog("MenuCaptureB", "FormCapture", "/nonexistent-wirelab/capture.txt");
    ASSERT_NE(form, nullptr) << "the dialog stays open";
    QMessageBox* box = OpenMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "/nonexistent-wirelab/capture.txt: No such file or directory");
    Click(box->button(QMessageBox::Ok));
    Click(form->findChild<QAbstractButton*>("ButtonCancel"));
    FreeClosedWindows();
    Exchange();
    EXPECT_FALSE(Find<QLabel>("LabelCaptureB")->isVisible());
}

TEST_F(ListDisplay, SaveListWritesTheLinesAsShown) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Exchange();
    Click("RadioButtonAscii");
    EXPECT_EQ(FileDialog("MenuSaveListB", "FormSaveList", path), nullptr);
    EXPECT_EQ(FileText(path), "123\n");
}

// 100 bytes in one read showed as 255 characters ending "... $3E $3": the
// rest was never shown, nor saved, nor captured as shown.
TEST_F(ListDisplay, ALongReadShowsEveryByteOnLinesThatGoOnAndIsSavedAndCapturedWhole) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    TempFile capture;
    EXPECT_EQ(FileDialog("MenuCaptureA", "FormCapture", capture.path, "RadioButtonCaptureLines"),
              nullptr);
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
    ArriveOnA(bytes);
    ASSERT_TRUE(TickUntil([&] { return Lines('A').size() == 2; }));
    const QStringList lines = Lines('A');
    EXPECT_TRUE(lines[0].endsWith(" $3D $3E")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("\u00BB $3F $40"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" $62 $63")) << lines[1].toStdString();
    EXPECT_EQ(FileDialog("MenuSaveListA", "FormSaveList", path), nullptr);
    const std::string saved = FileText(path);
    EXPECT_EQ(saved, (lines[0] + "\n" + lines[1] + "\n").toStdString());
    Click("ButtonChnABDone");
    ASSERT_TRUE(BothAre("Channel not Inited"));
    EXPECT_EQ(FileText(capture.path), saved);

    // The same bytes, drawn anew in the hex dump: 16 a line with offset and text.
    Click("RadioButtonHexDump");
    ASSERT_EQ(Lines('A').size(), 7);
    EXPECT_EQ(Lines('A')[0],
              "0000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  |................|");
    EXPECT_EQ(Lines('A')[2],
              "0020  20 21 22 23 24 25 26 27  28 29 2A 2B 2C 2D 2E 2F  | !\"#$%&'()*+,-./|");
    EXPECT_EQ(Lines('A')[6], "0060  60 61 62 63                                       |`abc|");
}

// While the user reads further up, rows keep coming into the list, but the
// view stays, and a mark counts the lines below; its click goes back to the end.
TEST_F(ListDisplay, ScrolledUpTheViewStaysAndAMarkLeadsBackToTheEnd) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Click("RadioButtonDec");
    tLineListView* list = List('A');
    for (int i = 0; i < 40; ++i) {
        ArriveOnA(std::string(1, static_cast<char>(i)));
        ASSERT_TRUE(TickUntil([&] { return list->LineCount() == i + 1; }));
    }
    ASSERT_GT(list->TopLine(), 0) << "the end was followed";
    QTest::keyClick(list, Qt::Key_Home);
    const int top = list->TopLine();
    EXPECT_EQ(top, 0);
    for (int i = 40; i < 45; ++i) {
        ArriveOnA(std::string(1, static_cast<char>(i)));
        ASSERT_TRUE(TickUntil([&] { return list->LineCount() == i + 1; }));
    }
    EXPECT_EQ(list->TopLine(), top) << "the view stayed where the user reads";
    auto* mark = list->findChild<QAbstractButton*>("ButtonNewLines");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->text(), QString::fromUtf8("5 new lines \u25BC"));
    Click(mark);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(list->LineText(list->TopLine() +
                             list->viewport()->height() / tLineListView::kLineHeight - 1),
              " 44");
    ArriveOnA(std::string(1, '\x2D'));
    ASSERT_TRUE(TickUntil([&] { return list->LineCount() == 46; }));
    EXPECT_FALSE(mark->isVisible()) << "at the end, the view follows again";
}

}  // namespace
}  // namespace wirelab::test
