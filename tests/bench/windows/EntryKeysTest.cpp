// The message entry driven by keys: Enter and Esc act where the focus is,
// characters and numbers that cannot be sent are refused with a message
// naming the field, and the up and down keys bring back what was sent.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <ostream>

#include "tests/bench/windows/GuiFixture.h"

namespace wirelab::test {
namespace {

struct EntryFixture : GuiFixture {
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    // Clicks into the edit (it takes the focus) and types over its text.
    void TypeInto(const char* name, const QString& text) {
        QLineEdit* edit = Edit(name);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        edit->selectAll();
        for (const QChar c : text) {
            // keyClicks knows only ASCII keys; other characters come as key text.
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    bool BothConnected() const {
        return Channels['A']->State() == tChannelState::csConnected &&
               Channels['B']->State() == tChannelState::csConnected;
    }
    // The open message's text and detail; it is closed.
    QStringList CloseMessage() {
        QMessageBox* box = OpenMessage();
        if (box == nullptr) return {"(no message)"};
        QStringList shown{box->text(), box->informativeText()};
        Click(box->button(QMessageBox::Ok));
        FreeClosedWindows();
        return shown;
    }
};

// --- Enter and Esc ---------------------------------------------------------------------------

TEST_F(EntryFixture, EnterInMessageASendsFromAOnly) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    TypeInto("EditComPrtAData", "hi");
    QTest::keyClick(Edit("EditComPrtAData"), Qt::Key_Return);
    ASSERT_TRUE(TickUntil([&] { return !Lines('B').isEmpty(); }));
    Tick(20);
    EXPECT_EQ(Lines('B'), QStringList{" $68 $69"});
    EXPECT_TRUE(Lines('A').isEmpty());
    EXPECT_TRUE(BothConnected()) << "no channel was rebuilt";
    EXPECT_EQ(StateText('A'), "Channel is Connected");

    TypeInto("EditComPrtBData", "x");
    QTest::keyClick(Edit("EditComPrtBData"), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(TickUntil([&] { return !Lines('A').isEmpty(); }));
    EXPECT_EQ(Lines('A'), QStringList{" $78"});
    EXPECT_EQ(Lines('B').size(), 1);
}

TEST_F(EntryFixture, EnterInAMessageEditOfAChannelNotConnectedIsRefusedAsSend) {
    TypeInto("EditComPrtAData", "hi");
    QTest::keyClick(Edit("EditComPrtAData"), Qt::Key_Return);
    EXPECT_EQ(CloseMessage(), (QStringList{"Can't send, Channel A is nil", ""}));
    EXPECT_EQ(StateText('A'), "Channel not Inited") << "Enter did not init the channels";
    EXPECT_EQ(StateText('B'), "Channel not Inited");
}

TEST_F(EntryFixture, EnterOnAFocusedSendButtonPressesIt) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    Click("ButtonChnASend");  // the click gives it the focus
    ASSERT_TRUE(TickUntil([&] { return Lines('B').size() == 1; }));
    ASSERT_EQ(QApplication::focusWidget(), Find<QWidget>("ButtonChnASend"));
    QTest::keyClick(Find<QWidget>("ButtonChnASend"), Qt::Key_Return);
    ASSERT_TRUE(TickUntil([&] { return Lines('B').size() == 2; }));
    EXPECT_EQ(Lines('B'), (QStringList{" $31 $32 $33", " $31 $32 $33"}));
    EXPECT_TRUE(BothConnected());
    // Esc on a button finishes nothing either.
    QTest::keyClick(Find<QWidget>("ButtonChnASend"), Qt::Key_Escape);
    Tick(10);
    EXPECT_TRUE(BothConnected());
}

TEST_F(EntryFixture, EscInAnEditKeepsBothChannelsAndEnterInAParameterEditDoesNothing) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    Find<QWidget>("EditComPrtAData")->setFocus();
    QTest::keyClick(Find<QWidget>("EditComPrtAData"), Qt::Key_Escape);
    Tick(10);
    EXPECT_TRUE(BothConnected());
    for (const char* name : {"EditParamHW_B", "EditParamHW_A", "EditRepeatMsB"}) {
        Find<QWidget>(name)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), Find<QWidget>(name));
        QTest::keyClick(Find<QWidget>(name), Qt::Key_Escape);
        QTest::keyClick(Find<QWidget>(name), Qt::Key_Return);
        Tick(10);
        EXPECT_TRUE(BothConnected()) << name;
    }
    EXPECT_TRUE(Lines('A').isEmpty());
    EXPECT_TRUE(Lines('B').isEmpty()) << "Enter sends only from a raw message edit";
    EXPECT_EQ(OpenMessage(), nullptr);
}

TEST_F(EntryFixture, WithTheFocusOnNoEditAndNoButtonEnterAndEscPressThePictures) {
    Choose("ComboBoxHW", "SimCom");
    Find<QWidget>("ComboBoxHW")->setFocus();
    QTest::keyClick(Find<QWidget>("ComboBoxHW"), Qt::Key_Return);
    EXPECT_TRUE(BothAre("Channel is Connected"));
    QTest::keyClick(Find<QWidget>("ComboBoxHW"), Qt::Key_Escape);
    EXPECT_TRUE(BothAre("Channel not Inited"));
}

// --- what cannot be sent ----------------------------------------------------------------------

TEST_F(EntryFixture, ACharacterBeyondLatin1IsRefusedNamingItAndItsPosition) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    TypeInto("EditComPrtAData", QString::fromUtf8("\u20AC=5"));
    Click("ButtonChnASend");
    EXPECT_EQ(CloseMessage(),
              (QStringList{"Character not in Latin-1",
                           QString::fromUtf8("Message A: \"\u20AC\" (U+20AC) at position 1 has no "
                                             "Latin-1 byte. For its UTF-8 bytes type "
                                             "\\xE2\\x82\\xAC with Escapes on.")}));
    Tick(20);
    EXPECT_TRUE(Lines('B').isEmpty()) << "nothing went out, not even as '?'";

    TypeInto("EditComPrtAData", QString::fromUtf8("\u00E9=5"));
    Click("ButtonChnASend");
    ASSERT_TRUE(TickUntil([&] { return !Lines('B').isEmpty(); }));
    EXPECT_EQ(Lines('B'), QStringList{" $E9 $3D $35"}) << "Latin-1 goes out as its byte";
}

// A parameter text reaches the layers as bytes: a character without a Latin-1
// byte would arrive as '?', so the channel is not built and the message names it.
TEST_F(EntryFixture, AParameterCharacterBeyondLatin1IsRefusedAndNothingIsBuilt) {
    Choose("ComboBoxHW", "SimCom");
    Choose("ComboBoxPrt", "No Protocol");
    Edit("EditParamHW_A")->setText(QString::fromUtf8("NAM=MBOX LRB=\u0416"));
    Click("ButtonChnAInit");
    EXPECT_EQ(CloseMessage(),
              (QStringList{"Character not in Latin-1",
                           QString::fromUtf8("HW layer A: \"\u0416\" (U+0416) at position 14 has "
                                             "no Latin-1 byte.")}));
    EXPECT_EQ(Channels['A']->State(), tChannelState::csNotInited);
    EXPECT_EQ(StateText('A'), "Channel not Inited");
    EXPECT_EQ(Find<QPushButton>("ButtonChnAInit")->text(), "Init Channel A");

    // Latin-1 goes down as its byte: the layer itself refuses the key.
    Edit("EditParamHW_A")->setText(QString::fromUtf8("NAM=MBOX \u00C9=1"));
    Click("ButtonChnAInit");
    EXPECT_EQ(OpenMessage(), nullptr);
    EXPECT_EQ(
        Lines('A'),
        QStringList{QString::fromUtf8("ChSetParam Error in MBOX \"ParamString Error\": \u00C9=1")});
}

// The hardware layer alone is made by the choice: a text naming another layer
// there put that layer below it, and the channel waited for ever ("Connecting
// Channel" under SimCom, "Openning Channel" under ChnNet). The simulated line
// needs its MBOX under a protocol too.
struct tChoiceCase {
    const char* hardware;
    const char* protocol;
};

void PrintTo(const tChoiceCase& c, std::ostream* out) {
    *out << c.protocol << " over " << c.hardware;
}

class HardwareTextOfAnotherLayer : public EntryFixture,
                                   public ::testing::WithParamInterface<tChoiceCase> {};

TEST_P(HardwareTextOfAnotherLayer, IsRefusedAtInitNamingBoth) {
    Choose("ComboBoxHW", GetParam().hardware);
    Choose("ComboBoxPrt", GetParam().protocol);
    Edit("EditParamHW_A")->setText("NAM=COM COM=1 BD=9600 LRB=1000");
    Click("ButtonChnAInit");
    const QStringList shown = CloseMessage();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], "Layer not chosen");
    EXPECT_TRUE(shown[1].startsWith("HW layer A: the text names the layer COM, but " +
                                    QString(GetParam().hardware) + " ("))
        << shown[1].toStdString();
    EXPECT_EQ(Channels['A']->State(), tChannelState::csNotInited);
    EXPECT_EQ(StateText('A'), "Channel not Inited");
    Tick(50);
    EXPECT_EQ(StateText('A'), "Channel not Inited") << "nothing waits";
}

INSTANTIATE_TEST_SUITE_P(Choices, HardwareTextOfAnotherLayer,
                         ::testing::Values(tChoiceCase{"SimCom", "No Protocol"},
                                           tChoiceCase{"ChnNet", "No Protocol"},
                                           tChoiceCase{"SimCom", "ChnPrt"}));

// Below a protocol the text chooses the port's layer: ChnPrt over a serial
// port with ChnNet chosen is how a channel reaches a port of its own machine.
TEST_F(EntryFixture, BelowAProtocolTheHardwareTextMayNameAnotherLayer) {
    Choose("ComboBoxHW", "ChnNet");
    Choose("ComboBoxPrt", "ChnPrt");
    Edit("EditParamHW_A")->setText("NAM=COM DEV='/dev/wirelab-no-such-tty' LRB=1000");
    Click("ButtonChnAInit");
    EXPECT_EQ(OpenMessage(), nullptr);
    ASSERT_TRUE(TickUntil([&] { return !Lines('A').isEmpty(); })) << StateText('A').toStdString();
    EXPECT_TRUE(Lines('A').first().startsWith("ChConnect Error in COM"))
        << Lines('A').first().toStdString();
}

struct BadNumber {
    const char* edit;
    const char* text;
    const char* type;  // the type button to choose; nullptr: a read request
    const char* title;
    const char* detail;
};

class NumberRefusals : public EntryFixture, public ::testing::WithParamInterface<BadNumber> {};

TEST_P(NumberRefusals, StopTheSendWithAMessageNamingTheFieldAndTheRange) {
    ASSERT_TRUE(ConnectOverSimCom("ChnLecom"));
    const BadNumber& row = GetParam();
    if (row.type != nullptr) {
        Click("RadioButtonLecomAWrite");
        Click(row.type);
    }
    TypeInto(row.edit, QString::fromUtf8(row.text));
    Click("ButtonChnASend");
    EXPECT_EQ(CloseMessage(), (QStringList{row.title, QString::fromUtf8(row.detail)}));
    Tick(30);
    EXPECT_TRUE(Lines('B').isEmpty()) << "nothing was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NumberRefusals,
    ::testing::Values(
        BadNumber{"EditLecomACode", "--5", nullptr, "Range check error",
                  "Code: \"--5\" is not a number (0..65535)"},
        BadNumber{"EditLecomACode", "+-5", nullptr, "Range check error",
                  "Code: \"+-5\" is not a number (0..65535)"},
        BadNumber{"EditLecomACode", "$-5", nullptr, "Range check error",
                  "Code: \"$-5\" is not a number (0..65535)"},
        BadNumber{"EditLecomASubCode", "$-FF", nullptr, "Range check error",
                  "SubCode: \"$-FF\" is not a number (0..255)"},
        BadNumber{"EditLecomASubCode", "300", nullptr, "Range check error",
                  "SubCode: \"300\" is out of range (0..255)"},
        BadNumber{"EditLecomAData", "inf", "RadioButtonLecomAReal", "Range check error",
                  "Data: \"inf\" is not a finite number (a decimal number with \".\" as the "
                  "point)"},
        BadNumber{"EditLecomAData", "nan", "RadioButtonLecomAReal", "Range check error",
                  "Data: \"nan\" is not a finite number (a decimal number with \".\" as the "
                  "point)"},
        BadNumber{"EditLecomAData", "1,5", "RadioButtonLecomAReal", "Range check error",
                  "Data: \"1,5\" is not a finite number (a decimal number with \".\" as the "
                  "point)"},
        BadNumber{"EditLecomAData", "12a", "RadioButtonLecomAWord", "Range check error",
                  "Data: \"12a\" is not a number (0..65535)"},
        BadNumber{"EditLecomAData", "\u20AC", "RadioButtonLecomAString", "Character not in Latin-1",
                  "Data: \"\u20AC\" (U+20AC) at position 1 has no Latin-1 byte. For its UTF-8 "
                  "bytes type \\xE2\\x82\\xAC with Escapes on."}));

TEST_F(EntryFixture, ARefusedRepeatIntervalIsPutBack) {
    TypeInto("EditRepeatMsA", "abc");
    QTest::keyClick(Edit("EditRepeatMsA"), Qt::Key_Return);
    EXPECT_EQ(CloseMessage(), (QStringList{"Range check error",
                                           "Repeat every (ms) A: \"abc\" is not a number "
                                           "(10..3600000)"}));
    EXPECT_EQ(Edit("EditRepeatMsA")->text(), "1000");
    TypeInto("EditRepeatMsA", "250");
    QTest::keyClick(Edit("EditRepeatMsA"), Qt::Key_Return);
    EXPECT_EQ(OpenMessage(), nullptr);
    EXPECT_EQ(Channels['A']->Options().RepeatMs, 250);
}

// --- history --------------------------------------------------------------------------------

TEST_F(EntryFixture, UpAndDownBringBackTheMessagesSent) {
    ASSERT_TRUE(ConnectOverSimCom("No Protocol"));
    for (const char* text : {"one", "two"}) {
        TypeInto("EditComPrtAData", text);
        QTest::keyClick(Edit("EditComPrtAData"), Qt::Key_Return);
    }
    TypeInto("EditComPrtAData", "dra");
    QLineEdit* edit = Edit("EditComPrtAData");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "two");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "one");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "one");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "dra");
    EXPECT_TRUE(Edit("EditComPrtBData")->text() == "abc") << "each channel has its own";
}

// --- the options as remembered settings would set them ----------------------------------------

TEST_F(EntryFixture, OptionsSetOnTheWindowShowInItsWidgetsAndReachTheController) {
    tChannelOptions options;
    options.Escapes = true;
    options.Ending = tLineEnding::CrLf;
    options.Repeat = true;
    options.RepeatMs = 500;
    options.LogModemLines = true;
    options.Reconnect = true;
    form->SetChannelOptions('B', options);
    EXPECT_EQ(form->ChannelOptions('B'), options);
    EXPECT_EQ(Channels['B']->Options(), options);
    EXPECT_TRUE(Find<QCheckBox>("CheckEscapesB")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckReconnectB")->isChecked());
    EXPECT_EQ(Find<QComboBox>("ComboLineEndB")->currentText(), "CR LF");
    EXPECT_EQ(Edit("EditRepeatMsB")->text(), "500");
    EXPECT_EQ(Channels['A']->Options(), tChannelOptions{}) << "A keeps its defaults";

    Click("CheckEscapesB");  // and the other way: a click reaches the controller
    EXPECT_FALSE(Channels['B']->Options().Escapes);
}

TEST_F(EntryFixture, HexEntryIsOfferedOnlyWhileTheDataFormatIsHex) {
    auto* hex = Find<QCheckBox>("CheckHexEntryA");
    auto* escapes = Find<QCheckBox>("CheckEscapesA");
    EXPECT_TRUE(hex->isEnabled());
    Click(hex);
    EXPECT_FALSE(escapes->isEnabled()) << "hex entry stands in for escapes";
    Click("RadioButtonAscii");
    EXPECT_FALSE(hex->isEnabled());
    EXPECT_TRUE(escapes->isEnabled());
    Click("RadioButtonHex");
    EXPECT_TRUE(hex->isEnabled());
    EXPECT_FALSE(escapes->isEnabled());
}

}  // namespace
}  // namespace wirelab::test
