#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <string>
#include <vector>

#include "bench/windows/ChooseChannelForm.h"
#include "tests/bench/windows/GuiFixture.h"

namespace wirelab::test {
namespace {

struct ChooserFixture : GuiFixture {
    // Opens the chooser from the tool bar, as the user does.
    QDialog* Open() {
        Click("SpeedButtonChooseChannel");
        auto* chooser = form->findChild<QDialog*>("FormChooseChannel");
        EXPECT_NE(chooser, nullptr);
        return chooser;
    }
    template <class Widget = QAbstractButton>
    Widget* In(QDialog* chooser, const char* name) {
        auto* widget = chooser->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString Caption(QDialog* chooser) { return In<QLabel>(chooser, "LabelChannel")->text(); }
    void Press(QDialog* chooser, const char* name) {
        Click(In(chooser, name));
        FreeClosedWindows();
    }
    QStringList Selectors() const {
        QStringList shown;
        for (const char* name : {"ComboBoxChn", "ComboBoxPrt", "ComboBoxMid", "ComboBoxHW"}) {
            shown << Find<QComboBox>(name)->currentText();
        }
        return shown;
    }
};

TEST_F(ChooserFixture, OpeningWithChoice0ShowsTheComStackAndTheDefaultButtons) {
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Choosing Type of Channel");
    EXPECT_EQ(QApplication::activeModalWidget(), chooser);
    EXPECT_EQ(Caption(chooser), "Application -> ChnCom");
    EXPECT_FALSE(In(chooser, "CheckBoxChn")->isChecked());
    for (const char* name : {"RadioButtonNoPrt", "RadioButtonNoMid", "RadioButtonChnCom"}) {
        EXPECT_TRUE(In(chooser, name)->isChecked()) << name;
    }
    EXPECT_EQ(In(chooser, "CheckBoxChn")->text(), "Using of \"Chn\" class");
    EXPECT_EQ(In(chooser, "RadioButtonSimCom")->text(), "Simulat. in \"ChnMBox\"");
    EXPECT_EQ(In(chooser, "RadioButtonChnNet")->text(), "Network in \"ChnNet\"");
    EXPECT_FALSE(In(chooser, "RadioButtonChnNet")->isChecked());
}

TEST_F(ChooserFixture, OpeningAfterTheSelectorsWereSetShowsTheirChoice) {
    Choose("ComboBoxChn", "Chn");
    Choose("ComboBoxPrt", "ChnPrt");
    Choose("ComboBoxHW", "SimCom");
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(In(chooser, "CheckBoxChn")->isChecked());
    EXPECT_TRUE(In(chooser, "RadioButtonChnPrt")->isChecked());
    EXPECT_TRUE(In(chooser, "RadioButtonNoMid")->isChecked());
    EXPECT_TRUE(In(chooser, "RadioButtonSimCom")->isChecked());
    EXPECT_EQ(Caption(chooser), "Application -> Chn -> ChnPrt -> SimCom");
    Press(chooser, "ButtonExit");
}

TEST_F(ChooserFixture, TheCaptionLineFollowsEveryClick) {
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    const struct {
        const char* Button;
        const char* Caption;
        std::uint8_t Choice;
    } clicks[] = {
        {"CheckBoxChn", "Application -> Chn -> ChnCom", 0x80},
        {"RadioButtonChnLecom", "Application -> Chn -> ChnLecom -> ChnCom", 0xA0},
        {"RadioButtonChnMod2", "Application -> Chn -> ChnLecom -> ChnMod2 -> ChnCom", 0xA4},
        {"RadioButtonSimCom", "Application -> Chn -> ChnLecom -> ChnMod2 -> SimCom", 0xA5},
        {"RadioButtonChnPrt", "Application -> Chn -> ChnPrt -> ChnMod2 -> SimCom", 0x95},
        {"CheckBoxChn", "Application -> ChnPrt -> ChnMod2 -> SimCom", 0x15},
        {"RadioButtonNoMid", "Application -> ChnPrt -> SimCom", 0x11},
        {"RadioButtonNoPrt", "Application -> SimCom", 0x01},
        {"RadioButtonChnNet", "Application -> ChnNet", 0x02},
        {"RadioButtonChnLecom", "Application -> ChnLecom -> ChnNet", 0x22},
        {"RadioButtonNoPrt", "Application -> ChnNet", 0x02},
        {"RadioButtonChnCom", "Application -> ChnCom", 0x00},
    };
    auto* typed = static_cast<TFormChooseChannel*>(chooser);
    for (const auto& click : clicks) {
        Click(In(chooser, click.Button));
        EXPECT_EQ(Caption(chooser), click.Caption) << click.Button;
        EXPECT_EQ(typed->NewHierarchy(), click.Choice) << click.Button;
    }
    EXPECT_EQ(ChnHierarchy, 0) << "nothing changes before Accept";
    Press(chooser, "ButtonExit");
}

TEST_F(ChooserFixture, AcceptOfANewChoiceAppliesItAndFinishesBothChannels) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    Click(In(chooser, "CheckBoxChn"));
    Click(In(chooser, "RadioButtonChnLecom"));
    Press(chooser, "ButtonOk");
    EXPECT_EQ(form->findChild<QDialog*>("FormChooseChannel"), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ChnHierarchy, 0xA1);
    EXPECT_EQ(Selectors(), (QStringList{"Chn", "ChnLecom", "-", "SimCom"}));
    EXPECT_EQ(Find<QLineEdit>("EditParamChn_A")->text(), "NAM=CHN");
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_B")->text(),
              "NAM=LECOM NOD=2 DNO=1 SCD=ON LSB=1000 MAS=SLAVE");
    EXPECT_TRUE(Find<QWidget>("GrBoxLecomSendA")->isVisible());
    EXPECT_EQ(Find<QLabel>("StatusPanelHierarchy")->text(),
              "Channel hierarchy: Chn -> ChnLecom -> SimCom");
    EXPECT_TRUE(BothAre("Channel not Inited"));
}

std::vector<std::string> LayerTypes(const TChnVirt* top) {
    std::vector<std::string> types;
    for (const TChnVirt* layer = top; layer != nullptr; layer = layer->Next())
        types.push_back(layer->TypeName());
    return types;
}

TEST_F(ChooserFixture, ChoosingTheNetworkPortBuildsNETStacksForBothChannels) {
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    Click(In(chooser, "RadioButtonChnPrt"));
    Click(In(chooser, "RadioButtonChnNet"));
    EXPECT_EQ(Caption(chooser), "Application -> ChnPrt -> ChnNet");
    Press(chooser, "ButtonOk");
    EXPECT_EQ(ChnHierarchy, 0x12);
    EXPECT_EQ(Selectors(), (QStringList{"-", "ChnPrt", "-", "ChnNet"}));
    EXPECT_EQ(Find<QLabel>("StatusPanelHierarchy")->text(), "Channel hierarchy: ChnPrt -> ChnNet");
    const QString net =
        "NAM=NET HOST='127.0.0.1' PORT=%1 MODE=RFC2217 BD=9600 BIT=8 PAR=N STO=1 "
        "LRB=1000";
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), net.arg(2217));
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_B")->text(), net.arg(2218));
    EXPECT_TRUE(Find<QWidget>("LineSignalsA")->isVisible()) << "lamps and reconnect";
    EXPECT_TRUE(Find<QWidget>("CheckReconnectB")->isVisible());
    EXPECT_FALSE(Find<QAction>("PortChooserA")->isVisible())
        << "the device list is the COM layer's";

    Click("ButtonChnABInit");  // the stacks are built at once; nothing needs to listen
    for (char letter : {'A', 'B'}) {
        SCOPED_TRACE(letter);
        ASSERT_NE(Channels[letter]->TopChn(), nullptr);
        EXPECT_EQ(LayerTypes(Channels[letter]->TopChn()), (std::vector<std::string>{"PRT", "NET"}));
    }
    EXPECT_EQ(Channels['A']->ParamStr(),
              "NAM=PRT NOD=1 DNO=2 LSB=1000 " + net.arg(2217).toStdString());
    EXPECT_EQ(Channels['B']->ParamStr(),
              "NAM=PRT NOD=2 DNO=1 LSB=1000 " + net.arg(2218).toStdString());

    chooser = Open();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(In(chooser, "RadioButtonChnNet")->isChecked());
    EXPECT_EQ(Caption(chooser), "Application -> ChnPrt -> ChnNet");
    Press(chooser, "ButtonExit");
}

TEST_F(ChooserFixture, AcceptWithoutChangesLeavesTheChannelsRunning) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    Find<QLineEdit>("EditParamPrt_A")->setText("NAM=PRT NOD=1 DNO=2 LSB=500");
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    Click(In(chooser, "RadioButtonChnLecom"));
    Click(In(chooser, "RadioButtonChnPrt"));  // and back again
    Press(chooser, "ButtonOk");
    EXPECT_EQ(ChnHierarchy, 0x11);
    EXPECT_EQ(Channels['A']->State(), tChannelState::csConnected);
    EXPECT_EQ(Channels['B']->State(), tChannelState::csConnected);
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_A")->text(), "NAM=PRT NOD=1 DNO=2 LSB=500");
}

TEST_F(ChooserFixture, RejectAfterChangesLeavesEverythingAsItWas) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    const QStringList before = Selectors();
    QDialog* chooser = Open();
    ASSERT_NE(chooser, nullptr);
    Click(In(chooser, "CheckBoxChn"));
    Click(In(chooser, "RadioButtonChnMod2"));
    Click(In(chooser, "RadioButtonChnCom"));
    Tick(10);  // the channels keep running while the chooser is open
    Press(chooser, "ButtonExit");
    EXPECT_EQ(form->findChild<QDialog*>("FormChooseChannel"), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ChnHierarchy, 0x11);
    EXPECT_EQ(Selectors(), before);
    EXPECT_EQ(Channels['A']->State(), tChannelState::csConnected);
    EXPECT_EQ(Channels['B']->State(), tChannelState::csConnected);
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), "NAM=MBOX");
}

TEST_F(ChooserFixture, F2OpensTheChooserAndEscRejectsIt) {
    QTest::keyClick(form.get(), Qt::Key_F2);
    auto* chooser = form->findChild<QDialog*>("FormChooseChannel");
    ASSERT_NE(chooser, nullptr);
    Click(In(chooser, "RadioButtonSimCom"));
    QTest::keyClick(chooser, Qt::Key_Escape);
    FreeClosedWindows();
    EXPECT_EQ(form->findChild<QDialog*>("FormChooseChannel"), nullptr);
    EXPECT_EQ(ChnHierarchy, 0);
}

}  // namespace
}  // namespace wirelab::test
