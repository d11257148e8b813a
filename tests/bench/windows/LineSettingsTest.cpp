// The line settings form as a user meets it: its drop-downs show the HW text
// of the channel, each choice rewrites that key there at once, and the text
// then sets the tty up as chosen (flow control included).
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <termios.h>

#include "tests/bench/windows/GuiFixture.h"
#include "tests/support/PtyPair.h"

namespace wirelab::test {
namespace {

struct LineForm : GuiFixture {
    QDialog* Open(char letter) {
        return OpenFromMenu(letter == 'A' ? "MenuLineSettingsA" : "MenuLineSettingsB",
                            letter == 'A' ? "FormLineSettingsA" : "FormLineSettingsB");
    }
    static QComboBox* Box(QDialog& form, const char* name) {
        return form.findChild<QComboBox*>(name);
    }
    // A choice made with the keys, as a user makes it.
    void Pick(QComboBox* box, const QString& item) {
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setFocus();
        ChooseItem(box, index);
        box->activated(index);
    }
};

TEST_F(LineForm, ShowsTheTextAndRewritesOnlyTheKeyChosen) {
    auto* hw = Find<QLineEdit>("EditParamHW_A");
    hw->setText("NAM=COM COM=1 BD=19200 PAR=even LRB=1000");
    QDialog* form = Open('A');
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Box(*form, "ComboBoxBaud")->currentText(), "19200");
    EXPECT_EQ(Box(*form, "ComboBoxParity")->currentText(), "E");
    EXPECT_EQ(Box(*form, "ComboBoxDataBits")->currentText(), "8") << "the layer's default";
    EXPECT_EQ(Box(*form, "ComboBoxFlow")->currentText(), "OFF");
    Pick(Box(*form, "ComboBoxBaud"), "115200");
    EXPECT_EQ(hw->text(), "NAM=COM COM=1 BD=115200 PAR=even LRB=1000");
    Pick(Box(*form, "ComboBoxFlow"), "RTSCTS");
    EXPECT_EQ(hw->text(), "NAM=COM COM=1 BD=115200 PAR=even LRB=1000 FLO=RTSCTS");
    EXPECT_EQ(form->findChild<QLabel*>("LabelParameterText")->text(), hw->text());

    QLineEdit* typed = Box(*form, "ComboBoxBaud")->lineEdit();
    typed->setText("250000");
    typed->editingFinished();
    EXPECT_EQ(hw->text(), "NAM=COM COM=1 BD=250000 PAR=even LRB=1000 FLO=RTSCTS");
    typed->setText("300001");
    typed->editingFinished();
    ASSERT_NE(OpenMessage(), nullptr);
    EXPECT_EQ(OpenMessage()->text(), "Range check error");
    EXPECT_EQ(hw->text(), "NAM=COM COM=1 BD=250000 PAR=even LRB=1000 FLO=RTSCTS") << "unchanged";
    OpenMessage()->close();
    form->reject();
    FreeClosedWindows();
}

// The form's flow control reaches the tty when the channel is built.
TEST_F(LineForm, FlowControlChosenThereIsSetOnTheTty) {
    PtyPair pty;
    Find<QLineEdit>("EditParamHW_A")->setText(QString::fromStdString("NAM=COM " + pty.DevKey()));
    QDialog* form = Open('A');
    ASSERT_NE(form, nullptr);
    Pick(Box(*form, "ComboBoxFlow"), "XONXOFF");
    Pick(Box(*form, "ComboBoxStopBits"), "2");
    form->reject();
    FreeClosedWindows();
    Click("ButtonChnAInit");
    ASSERT_TRUE(TickUntil([] { return Channels['A']->State() == tChannelState::csConnected; }));
    const termios settings = pty.SlaveSettings();
    EXPECT_NE(settings.c_iflag & IXON, 0u);
    EXPECT_NE(settings.c_iflag & IXOFF, 0u);
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
    Click("ButtonChnABDone");
    ASSERT_TRUE(TickUntil([] { return Channels['A']->State() == tChannelState::csNotInited; }));
}

}  // namespace
}  // namespace wirelab::test
