// The channel tools and macro buttons as a user meets them: shown from the
// Display menu under both lists (which make room), a pause that keeps the
// view while data comes, macros edited in their dialog and sent by button or
// key, a file sent with its progress, and a capture named by its date.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <fstream>
#include <string>

#include "channels/mbox/ChnMBox.h"
#include "tests/bench/windows/GuiFixture.h"
#include "tests/support/TempFile.h"

namespace wirelab::test {
namespace {

struct ToolsFixture : GuiFixture {
    static void ArriveOnA(const std::string& bytes) {
        for (const char c : bytes) MailBox1->Put(static_cast<std::uint8_t>(c));
    }
    void ShowTools() {
        Find<QAction>("MenuChannelTools")->trigger();
        Find<QAction>("MenuMacroButtons")->trigger();
        Tick();
    }
    // Types the macros into their dialog, row by row, and presses OK.
    void EditMacros(char letter, const std::vector<std::pair<QString, QString>>& rows) {
        QDialog* dialog = OpenFromMenu(letter == 'A' ? "MenuMacrosA" : "MenuMacrosB",
                                       letter == 'A' ? "FormMacrosA" : "FormMacrosB");
        ASSERT_NE(dialog, nullptr);
        auto* table = dialog->findChild<QTableWidget*>("TableMacros");
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            table->item(row, 0)->setText(rows[static_cast<std::size_t>(row)].first);
            table->item(row, 1)->setText(rows[static_cast<std::size_t>(row)].second);
        }
        Click(dialog->findChild<QAbstractButton*>("ButtonOk"));
        FreeClosedWindows();
    }
};

TEST_F(ToolsFixture, TheRowsShowUnderBothListsWhichMakeRoomForThem) {
    const int height = List('A')->height();
    EXPECT_FALSE(Find<QWidget>("ChannelToolsA")->isVisible());
    ShowTools();
    for (const char* row : {"ChannelToolsA", "ChannelToolsB", "MacroBarA", "MacroBarB"})
        EXPECT_TRUE(Find<QWidget>(row)->isVisible()) << row;
    EXPECT_LT(List('A')->height(), height);
    const QWidget* bar = Find<QWidget>("MacroBarB");
    EXPECT_LE(bar->y() + bar->height(), form->centralWidget()->height()) << "all of it in view";
    Find<QAction>("MenuChannelTools")->trigger();
    Find<QAction>("MenuMacroButtons")->trigger();
    EXPECT_EQ(List('A')->height(), height);
    EXPECT_FALSE(form->CurrentSettings().ChannelTools);
}

TEST_F(ToolsFixture, PauseKeepsTheViewWhileRowsStillCome) {
    ShowTools();
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Click("RadioButtonDec");
    tLineListView* list = List('A');
    for (int i = 0; i < 30; ++i) {
        ArriveOnA(std::string(1, static_cast<char>(i)));
        ASSERT_TRUE(TickUntil([&] { return list->LineCount() == i + 1; }));
    }
    Click("ButtonPauseA");
    const int top = list->TopLine();
    for (int i = 30; i < 33; ++i) {
        ArriveOnA(std::string(1, static_cast<char>(i)));
        ASSERT_TRUE(TickUntil([&] { return list->LineCount() == i + 1; }));
    }
    EXPECT_EQ(list->TopLine(), top);
    EXPECT_EQ(list->NewLinesBelow(), 3);
    Click("ButtonPauseA");
    EXPECT_EQ(list->NewLinesBelow(), 0);
    EXPECT_EQ(list->TopLine(),
              list->LineCount() - list->viewport()->height() / tLineListView::kLineHeight);
}

TEST_F(ToolsFixture, MacrosEditedInTheirDialogGoOutByButtonAndByKey) {
    ShowTools();
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    EditMacros('A', {{"Hello", "hi\\r"}, {"Bytes", "\\x01\\x02"}});
    EditMacros('B', {{"Back", "ok"}});
    EXPECT_EQ(Find<QPushButton>("ButtonMacroA1")->text(), "Hello");
    EXPECT_FALSE(Find<QPushButton>("ButtonMacroA3")->isEnabled()) << "nothing to send";
    Click("ButtonMacroA1");
    ASSERT_TRUE(TickUntil([&] { return !Lines('B').isEmpty(); }));
    EXPECT_EQ(Lines('B').last(), " $68 $69 $0D");
    QTest::keyClick(form.get(), Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_TRUE(TickUntil([&] { return Lines('B').size() == 2; }));
    EXPECT_EQ(Lines('B').last(), " $01 $02");
    QTest::keyClick(form.get(), Qt::Key_F1, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(TickUntil([&] { return !Lines('A').isEmpty(); }));
    EXPECT_EQ(Lines('A').last(), " $6F $6B");
    EXPECT_EQ(form->CurrentSettings().Macros[0][1].Name, "Bytes");
    Tick();
    EXPECT_TRUE(Find<QLabel>("LabelCountersA")->text().startsWith("RX 2 B \u00B7 TX 5 B"))
        << Find<QLabel>("LabelCountersA")->text().toStdString();
}

TEST_F(ToolsFixture, AFileIsSentWithItsProgressShown) {
    ShowTools();
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    TempFile file;
    std::ofstream(file.path, std::ios::binary) << std::string(1000, 'z');
    Click("ButtonSendFileA");
    auto* dialog = Find<QDialog>("FormSendFile");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("EditFilePath"),
                     QString::fromStdString(file.path));
    Click(dialog->findChild<QAbstractButton*>("ButtonGo"));
    FreeClosedWindows();
    Tick();
    EXPECT_TRUE(Find<QProgressBar>("ProgressBarFileA")->isVisible());
    ASSERT_TRUE(TickUntil([&] { return !Channels['A']->FileSend().Running(); }));
    ASSERT_TRUE(TickUntil([&] { return Channels['B']->Counters().receivedBytes == 1000; }));
    Tick();
    EXPECT_FALSE(Find<QProgressBar>("ProgressBarFileA")->isVisible());
}

TEST_F(ToolsFixture, ABreakWithoutASerialPortSaysSo) {
    ShowTools();
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Click("ButtonBreakA");
    EXPECT_EQ(Lines('A').last(), "BREAK is not sent: the channel has no connected serial port");
}

TEST_F(ToolsFixture, ACaptureIsNamedByItsChannelDateAndTime) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    QDialog* dialog = OpenFromMenu("MenuCaptureB", "FormCapture");
    ASSERT_NE(dialog, nullptr);
    auto* path = dialog->findChild<QLineEdit*>("EditFilePath");
    path->setText("/tmp/somewhere.txt");
    Click(dialog->findChild<QAbstractButton*>("ButtonAutoName"));
    EXPECT_TRUE(path->text().startsWith("/tmp/wirelab-B-")) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith(".txt"));
    dialog->reject();
    FreeClosedWindows();
}

}  // namespace
}  // namespace wirelab::test
