#include <cmath>

#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

#include "tests/bench/windows/GuiFixture.h"

namespace wirelab::test {
namespace {

TEST_F(GuiFixture, TheWindowStartsWithItsDefaults) {
    EXPECT_EQ(form->windowTitle(), "Test Wirelab");
    EXPECT_EQ(form->size(), QSize(800, 575));
    EXPECT_EQ(ChnHierarchy, 0);
    EXPECT_EQ(DataFormat, 1);
    EXPECT_TRUE(Find<QAbstractButton>("RadioButtonHex")->isChecked());
    EXPECT_EQ(Find<QTabWidget>("TabbedParamNoteBook")->currentIndex(), 3);  // "HW layer"
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(),
              "NAM=COM COM=1 BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_B")->text(),
              "NAM=COM COM=2 BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_A")->text(), "");
    EXPECT_EQ(Find<QLineEdit>("EditComPrtAData")->text(), "123");
    EXPECT_EQ(Find<QLineEdit>("EditComPrtBData")->text(), "abc");
    EXPECT_EQ(StateText('A'), "Channel not Inited");
    EXPECT_FALSE(Find<QWidget>("ButtonChnASend")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("GrBoxLecomSendA")->isVisible());
    EXPECT_EQ(Find<QLabel>("StatusPanelHierarchy")->text(), "Channel hierarchy: ChnCom");
    EXPECT_EQ(Find<QAbstractButton>("SpeedButtonInitAB")->text(), "Init A&&B");
    EXPECT_EQ(Find<QAction>("MenuItChooseChn")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(Find<QAction>("MenuInitBothChn")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(Find<QAction>("MenuExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    Tick();
    const QString memory = Find<QLabel>("StatusPanelMemory")->text();
    EXPECT_TRUE(memory.startsWith("Memory Allocated: ") && memory.endsWith(" Kb"))
        << memory.toStdString();
}

TEST_F(GuiFixture, ALineSentFromAShowsOnBInTheChosenFormat) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    EXPECT_EQ(Find<QLabel>("StatusPanelHierarchy")->text(), "Channel hierarchy: ChnPrt -> SimCom");
    EXPECT_EQ(Find<QPushButton>("ButtonChnAInit")->text(), "Init Channel A");
    ASSERT_TRUE(Find<QWidget>("ButtonChnASend")->isEnabled());
    Click("ButtonChnASend");
    ASSERT_TRUE(TickUntil([&] { return !Lines('B').isEmpty(); }));
    EXPECT_EQ(Lines('B'), QStringList{" $31 $32 $33"});
    EXPECT_TRUE(Lines('A').isEmpty());

    Click("RadioButtonAscii");
    Click("ButtonChnBSend");
    ASSERT_TRUE(TickUntil([&] { return !Lines('A').isEmpty(); }));
    EXPECT_EQ(Lines('A'), QStringList{"abc"});
    Click("RadioButtonDec");
    Click("ButtonChnASend");
    ASSERT_TRUE(TickUntil([&] { return Lines('B').size() == 2; }));
    EXPECT_EQ(Lines('B').last(), " 49 50 51");
}

TEST_F(GuiFixture, StopReceiveHidesDataAndStartReceiveShowsItAgain) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    auto* button = Find<QPushButton>("ButtonStartStopRecB");
    Click(button);
    EXPECT_EQ(button->text(), "Start Receive");
    Click("ButtonChnASend");
    Tick(20);
    EXPECT_TRUE(Lines('B').isEmpty());

    Click(button);
    EXPECT_EQ(button->text(), "Stop Receive");
    Tick(20);
    EXPECT_TRUE(Lines('B').isEmpty()) << "data taken while stopped stays unseen";
    Click("ButtonChnASend");
    ASSERT_TRUE(TickUntil([&] { return !Lines('B').isEmpty(); }));
    EXPECT_EQ(Lines('B'), QStringList{" $31 $32 $33"});
    Click("ButtonChnBClear");
    EXPECT_TRUE(Lines('B').isEmpty());
}

TEST_F(GuiFixture, SwitchingToChnLecomShowsTheLECOMAreasAndFinishesBothChannels) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    Choose("ComboBoxPrt", "ChnLecom");
    EXPECT_EQ(ChnHierarchy, 0x21);
    for (const char* name : {"GrBoxLecomSendA", "GrBoxLecomSendB"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isVisible() && Find<QWidget>(name)->isEnabled()) << name;
    }
    for (const char* name : {"GrBoxComPrtSendA", "GrBoxComPrtSendB", "GroupBoxCharSet"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isVisible() || Find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Find<QWidget>("ButtonChnASend")->isEnabled());
    EXPECT_EQ(Channels['A']->Goal(), tChannelGoal::cgDone);
    EXPECT_EQ(Channels['B']->Goal(), tChannelGoal::cgDone);
    EXPECT_TRUE(BothAre("Channel not Inited"));
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_A")->text(),
              "NAM=LECOM NOD=1 DNO=2 SCD=ON LSB=1000 MAS=MASTER");
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_B")->text(),
              "NAM=LECOM NOD=2 DNO=1 SCD=ON LSB=1000 MAS=SLAVE");

    Choose("ComboBoxPrt", "ChnPrt");
    EXPECT_TRUE(Find<QWidget>("GrBoxComPrtSendA")->isVisible());
    EXPECT_FALSE(Find<QWidget>("GrBoxLecomSendB")->isVisible());
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_A")->text(), "NAM=PRT NOD=1 DNO=2 LSB=1000");
}

TEST_F(GuiFixture, SelectingTheItemAlreadyShownTouchesNoChannel) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    auto* combo = Find<QComboBox>("ComboBoxPrt");
    QSignalSpy selected(combo, &QComboBox::activated);
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(combo->currentText(), "ChnPrt");
    EXPECT_EQ(ChnHierarchy, 0x11);
    EXPECT_EQ(Channels['A']->State(), tChannelState::csConnected);
    EXPECT_EQ(Channels['B']->State(), tChannelState::csConnected);
}

// The notebook moves off the pages of layers that are no longer chosen.
struct NotebookCase {
    const char* Selector;  // set to its first item
    std::uint8_t From;
    int PageShown;
    int PageAfter;
};

class NotebookPages : public GuiFixture, public ::testing::WithParamInterface<NotebookCase> {};

TEST_P(NotebookPages, MovesTowardsTheHardwarePage) {
    const NotebookCase& c = GetParam();
    form->SetChnHierarchy(c.From);
    form->ShowSelectorItems(tLayerChoice::Decode(c.From));
    auto* notebook = Find<QTabWidget>("TabbedParamNoteBook");
    QTest::mouseClick(notebook->tabBar(), Qt::LeftButton, {},
                      notebook->tabBar()->tabRect(c.PageShown).center());
    ASSERT_EQ(notebook->currentIndex(), c.PageShown);
    Choose(c.Selector, Find<QComboBox>(c.Selector)->itemText(0).toLatin1().constData());
    EXPECT_EQ(notebook->currentIndex(), c.PageAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, NotebookPages,
    ::testing::Values(NotebookCase{"ComboBoxChn", 0x90, 0, 1},    // Chn off, Prt chosen
                      NotebookCase{"ComboBoxChn", 0x84, 0, 2},    // Chn off, only the modem left
                      NotebookCase{"ComboBoxChn", 0x80, 0, 3},    // Chn off, nothing but hardware
                      NotebookCase{"ComboBoxPrt", 0x14, 1, 2},    // Prt off, modem chosen
                      NotebookCase{"ComboBoxMid", 0x94, 2, 3},    // modem off
                      NotebookCase{"ComboBoxMid", 0x94, 0, 0}));  // a chosen page stays

// The resize rules: lists at least 350 px wide, list B 5 px right of list A
// when the window is too narrow, and the row under each list follows it.
class WindowWidth : public GuiFixture, public ::testing::WithParamInterface<int> {};

TEST_P(WindowWidth, ListsAndTheRowsUnderThemFollowTheWindow) {
    const int width = GetParam();
    form->resize(width, 520);
    const QRect a = Find<QWidget>("ListBoxChnA")->geometry();
    const QRect b = Find<QWidget>("ListBoxChnB")->geometry();
    const int expectedWidth = std::max(width / 2 - 15, 350);
    EXPECT_EQ(a.width(), expectedWidth);
    EXPECT_EQ(b.width(), expectedWidth);
    EXPECT_EQ(a.x(), 5);
    EXPECT_EQ(b.x(), std::max(width - expectedWidth - 5, a.x() + a.width() + 5));
    const int clientHeight = 520 - form->menuBar()->height();
    EXPECT_EQ(a.height(), std::max(clientHeight - a.y() - 49, 50));
    for (char letter : {'A', 'B'}) {
        const QRect list = letter == 'A' ? a : b;
        const QString l(letter);
        const int under = list.y() + list.height();
        const QRect clear = Find<QWidget>(qPrintable("ButtonChn" + l + "Clear"))->geometry();
        const QRect startStop = Find<QWidget>(qPrintable("ButtonStartStopRec" + l))->geometry();
        const QRect bar = Find<QWidget>(qPrintable("ProgressBarChn" + l))->geometry();
        const QRect state = Find<QWidget>(qPrintable("Channel" + l + "State"))->geometry();
        EXPECT_EQ(Find<QWidget>(qPrintable("LabelChannel" + l))->x(), list.x());
        EXPECT_EQ(state.topLeft(), QPoint(list.x(), under));
        EXPECT_EQ(clear.x() + clear.width(), list.x() + list.width());
        EXPECT_EQ(clear.y(), under);
        EXPECT_EQ(startStop.x() + startStop.width(), clear.x());
        EXPECT_EQ(startStop.y(), under);
        EXPECT_EQ(bar.y(), under + 2);
        EXPECT_EQ(bar.x() + bar.width(), startStop.x() - 5);
    }
    const int notebookWidth = std::max(width - 350 - 5, 225);
    EXPECT_EQ(Find<QWidget>("TabbedParamNoteBook")->width(), notebookWidth);
    EXPECT_EQ(Find<QWidget>("EditParamHW_B")->width(), notebookWidth - 8);
    const int messageWidth = Find<QWidget>("GrBoxComPrtSendA")->width();
    EXPECT_EQ(messageWidth, std::max(width - Find<QWidget>("GrBoxComPrtSendA")->x() - 5, 225));
    EXPECT_EQ(Find<QWidget>("EditComPrtBData")->width(), messageWidth - 16);
}

INSTANTIATE_TEST_SUITE_P(Widths, WindowWidth, ::testing::Values(800, 1100, 700, 500));

TEST_F(GuiFixture, EnterInitsBothChannelsAndEscFinishesThem) {
    Choose("ComboBoxHW", "SimCom");
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_TRUE(BothAre("Channel is Connected"));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(BothAre("Channel not Inited"));
    QTest::keyClick(form.get(), Qt::Key_F3);
    EXPECT_TRUE(BothAre("Channel is Connected"));
}

TEST_F(GuiFixture, InitBothChannelsRebuildsConnectedChannelsAndThePictureButtonFinishesThem) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    Find<QAction>("MenuInitBothChn")->trigger();
    EXPECT_NE(Channels['A']->State(), tChannelState::csConnected);
    EXPECT_TRUE(BothAre("Channel is Connected"));

    Click("ButtonChnABInit");  // rebuild, as both are at rest
    Tick();
    ASSERT_FALSE(Channels['A']->ChannelInStabilState());
    Click("ButtonChnABInit");  // on their way: finish instead
    EXPECT_TRUE(BothAre("Channel not Inited"));
}

TEST_F(GuiFixture, TheToolBarInitsEachChannelAndInitChannelFinishesOneOnItsWay) {
    Choose("ComboBoxHW", "SimCom");
    Click("SpeedButtonInitA");
    EXPECT_EQ(Find<QPushButton>("ButtonChnAInit")->text(), "Done Channel A");
    EXPECT_EQ(StateText('B'), "Channel not Inited");
    Click("SpeedButtonInitB");
    ASSERT_FALSE(Channels['B']->ChannelInStabilState());
    Click("ButtonChnBInit");
    EXPECT_TRUE(TickUntil([&] { return StateText('B') == "Channel not Inited"; }));
    EXPECT_NE(StateText('A'), "Channel not Inited");
}

TEST_F(GuiFixture, ARawTextLongerThanTheSendBufferIsRefusedWithAModalMessage) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Find<QLineEdit>("EditComPrtAData")->setText(QString(10001, 'x'));
    Click("ButtonChnASend");
    QMessageBox* box = OpenMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Range check error");
    EXPECT_EQ(box->windowTitle(), "Test Wirelab");
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    Tick(20);  // ticks go on while the message is open
    EXPECT_TRUE(Lines('B').isEmpty());
    Click(box->button(QMessageBox::Ok));
    FreeClosedWindows();
    EXPECT_EQ(OpenMessage(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GuiFixture, TheAboutBoxBlocksTheWindowUntilOK) {
    Find<QAction>("MenuAbout")->trigger();
    auto* about = Find<QDialog>("AboutBox");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Test Wirelab");
    EXPECT_EQ(QApplication::activeModalWidget(), about);
    Tick(3);  // the channels keep running
    Click(about->findChild<QAbstractButton*>("OKButton"));
    FreeClosedWindows();
    EXPECT_EQ(form->findChild<QDialog*>("AboutBox"), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GuiFixture, ClosingTheWindowDestroysBothControllers) {
    Choose("ComboBoxHW", "SimCom");
    Click("ButtonChnABInit");
    ASSERT_TRUE(BothAre("Channel is Connected"));
    form->close();
    EXPECT_EQ(Channels['A'], nullptr);
    EXPECT_EQ(Channels['B'], nullptr);
}

struct MemoryCase {
    double Kilobytes;
    const char* Text;
};

class MemoryStatus : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryStatus, ThreeSignificantDigitsWithThreeDecimals) {
    const auto bytes = static_cast<std::size_t>(std::lround(GetParam().Kilobytes * 1024.0));
    EXPECT_EQ(MemoryStatusText(bytes), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Kilobytes, MemoryStatus,
                         ::testing::Values(MemoryCase{412.3, "412.000"}, MemoryCase{1.5, "1.500"},
                                           MemoryCase{0.0, "0.000"}, MemoryCase{12.345, "12.300"},
                                           MemoryCase{12.0 / 1024.0, "0.012"},
                                           MemoryCase{999.6, "1.00E+03"},
                                           MemoryCase{2048.0, "2.05E+03"},
                                           MemoryCase{5.0e9, "5.00E+09"}));

struct HierarchyTextCase {
    std::uint8_t Value;
    const char* Text;
};

class HierarchyText : public ::testing::TestWithParam<HierarchyTextCase> {};

TEST_P(HierarchyText, JoinsThePiecesOfTheChosenLayers) {
    EXPECT_EQ(ChnHierarchyStr(GetParam().Value), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Values, HierarchyText,
                         ::testing::Values(HierarchyTextCase{0x00, "ChnCom"},
                                           HierarchyTextCase{0x95,
                                                             "Chn -> ChnPrt -> ChnMod -> SimCom"},
                                           HierarchyTextCase{0x21, "ChnLecom -> SimCom"},
                                           HierarchyTextCase{0x31, "unknown protocol -> SimCom"},
                                           HierarchyTextCase{0x12, "ChnPrt -> ChnNet"},
                                           HierarchyTextCase{0x86, "Chn -> ChnMod -> ChnNet"},
                                           HierarchyTextCase{0x0B, "unknownunknown"}));

}  // namespace
}  // namespace wirelab::test
