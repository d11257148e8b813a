// The window on serial ports: the port list read from a (fake) device tree
// writes DEV, the lamps follow the lines of a fake port and the toggles reach
// it, escapes and hex entry give exact bytes on the far side of a pty pair,
// and a device that goes is shown at once and, with reconnect on, taken
// again when it comes back under another name.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "channels/serial/SerialPort.h"
#include "tests/bench/windows/GuiFixture.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PtyPair.h"

namespace wirelab::test {
namespace {

struct SerialFixture : GuiFixture {
    void SetUp() override {
        GuiFixture::SetUp();
        form->SetPortRoots(tree.Roots());
    }
    void TearDown() override {
        GuiFixture::TearDown();
        port.reset();
    }

    QString Node(const std::string& name) const {
        return QString::fromStdString(tree.Dev(name).string());
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    void TypeInto(const char* name, const QString& text) {
        QLineEdit* edit = Edit(name);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Opens channel A's port list with a click on the button in its HW edit.
    QMenu* OpenPortList(char letter = 'A') {
        QLineEdit* edit = Edit(letter == 'A' ? "EditParamHW_A" : "EditParamHW_B");
        const QString suffix(letter);
        auto* action = edit->findChild<QAction*>("PortChooser" + suffix);
        for (QToolButton* button : edit->findChildren<QToolButton*>()) {
            if (button->defaultAction() == action && button->isVisible())
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        auto* menu = form->findChild<QMenu*>("PortMenu" + suffix);
        return menu != nullptr && menu->isVisible() ? menu : nullptr;
    }
    QStringList Entries(QMenu* menu) const {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts << action->text();
        }
        return texts;
    }
    void Pick(QMenu* menu, const QString& startsWith) {
        for (QAction* action : menu->actions()) {
            if (!action->text().startsWith(startsWith)) continue;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        ADD_FAILURE() << "no entry " << startsWith.toStdString();
    }

    bool Lamp(const char* name) const { return Find<QLabel>(name)->property("on").toBool(); }
    bool ConnectA() {
        Click("ButtonChnAInit");
        return TickUntil([&] { return StateText('A') == "Channel is Connected"; });
    }

    FakeTree tree;
    FakeAdapter adapter{tree};
    std::unique_ptr<FakeSerialPort> port;  // a port outside the tree
};

// --- the port list ------------------------------------------------------------------------

TEST_F(SerialFixture, ThePortListShowsTheTreeAndWritesDEVInPlaceOfCOM) {
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", FakeAdapter::kSerial));
    QMenu* menu = OpenPortList();
    ASSERT_NE(menu, nullptr);
    const QStringList entries = Entries(menu);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], Node("ttyUSB0") +
                              " (ftdi_sio, 0403:6001 FTDI FT232R USB UART, serial A10K1234, " +
                              QString(FakeAdapter::kById) + ")");
    EXPECT_EQ(entries[1], "Type a path of your own ...");
    Pick(menu, Node("ttyUSB0"));
    EXPECT_EQ(Edit("EditParamHW_A")->text(),
              "NAM=COM DEV='" + Node("ttyUSB0") + "' BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    EXPECT_EQ(Edit("EditParamHW_B")->text(), "NAM=COM COM=2 BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
}

TEST_F(SerialFixture, AnOpenListFollowsDevicesThatComeAndGo) {
    QMenu* menu = OpenPortList('B');
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(menu),
              (QStringList{"(no serial devices found)", "Type a path of your own ..."}));
    tree.AddUsbPort({"ttyACM0", "cdc_acm", "1-3", "2341", "0043", "75830", "Arduino", "Uno",
                     "usb-Arduino_Uno_75830-if00"});
    Tick();  // the window's tick reads the watcher
    ASSERT_EQ(Entries(menu).size(), 2);
    EXPECT_TRUE(Entries(menu)[0].startsWith(Node("ttyACM0") + " (cdc_acm, 2341:0043"));
    Pick(menu, Node("ttyACM0"));
    EXPECT_EQ(Edit("EditParamHW_B")->text(),
              "NAM=COM DEV='" + Node("ttyACM0") + "' BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
}

TEST_F(SerialFixture, APathOfOnesOwnIsTypedIntoDEV) {
    QMenu* menu = OpenPortList();
    ASSERT_NE(menu, nullptr);
    Pick(menu, "Type a path");
    QLineEdit* edit = Edit("EditParamHW_A");
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, "pts/7");
    EXPECT_EQ(edit->text(), "NAM=COM DEV='/dev/pts/7' BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    // Again: the path there is selected, to be typed over.
    Pick(OpenPortList(), "Type a path");
    QTest::keyClicks(edit, "ttyUSB3");
    EXPECT_EQ(edit->text(), "NAM=COM DEV='ttyUSB3' BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
}

TEST_F(SerialFixture, ADeviceGoneBeforeItWasChosenGivesTheNormalConnectError) {
    tree.AddUsbPort(FakeFtdi("ttyUSB0", "1-2", FakeAdapter::kSerial));
    Pick(OpenPortList(), Node("ttyUSB0"));
    adapter.Unplug("ttyUSB0");
    Click("ButtonChnAInit");
    ASSERT_TRUE(TickUntil([&] { return StateText('A') == "Channel is Open"; }));
    EXPECT_EQ(Lines('A').first(), "ChConnect Error in COM \"Connect Error\": " + Node("ttyUSB0") +
                                      ": No such file or directory");
}

TEST_F(SerialFixture, ThePortListAndTheLineRowBelongToTheSerialPort) {
    EXPECT_TRUE(Find<QWidget>("LineSignalsA")->isVisible());
    Choose("ComboBoxHW", "SimCom");
    EXPECT_FALSE(Find<QWidget>("LineSignalsA")->isVisible());
    EXPECT_FALSE(Find<QWidget>("LineSignalsB")->isVisible());
    EXPECT_EQ(OpenPortList(), nullptr);
    Choose("ComboBoxHW", "ChnCom");
    EXPECT_TRUE(Find<QWidget>("LineSignalsB")->isVisible());
    EXPECT_NE(OpenPortList(), nullptr);
}

// --- modem lines ----------------------------------------------------------------------------

TEST_F(SerialFixture, TheLampsFollowTheFakePortAndTheTogglesReachIt) {
    port = std::make_unique<FakeSerialPort>("fake-port-A");
    Edit("EditParamHW_A")->setText("NAM=COM DEV='fake-port-A' BD=9600 LRB=1000");
    EXPECT_FALSE(Find<QWidget>("CheckDTRA")->isEnabled()) << "no lines before connecting";
    ASSERT_TRUE(ConnectA());
    EXPECT_TRUE(Find<QCheckBox>("CheckDTRA")->isChecked());  // DTR=OFF raises it
    EXPECT_FALSE(Find<QCheckBox>("CheckRTSA")->isChecked());
    port->SetModemLines(kModemCTS | kModemDCD);
    Tick();
    EXPECT_TRUE(Lamp("LampCTSA"));
    EXPECT_FALSE(Lamp("LampDSRA"));
    EXPECT_FALSE(Lamp("LampRIA"));
    EXPECT_TRUE(Lamp("LampDCDA"));
    port->SetModemLines(kModemDSR | kModemRI);
    Tick();
    EXPECT_FALSE(Lamp("LampCTSA"));
    EXPECT_TRUE(Lamp("LampDSRA"));
    EXPECT_TRUE(Lamp("LampRIA"));
    EXPECT_FALSE(Lamp("LampDCDA"));

    Click("CheckDTRA");
    EXPECT_FALSE(port->Dtr());
    Click("CheckRTSA");
    EXPECT_TRUE(port->Rts());
    port->Fail(tFakeOp::SetRts, tPortStatus::Failed);
    Click("CheckRTSA");
    EXPECT_TRUE(port->Rts());
    EXPECT_TRUE(Find<QCheckBox>("CheckRTSA")->isChecked()) << "the toggle goes back";
    EXPECT_EQ(Lines('A'), QStringList{"RTS Error in COM \"Global Error\""});

    Click("CheckLogLinesA");
    port->SetModemLine(kModemCTS, true);
    Tick();
    EXPECT_EQ(Lines('A').last(), "Modem lines: CTS on");
    EXPECT_TRUE(Lines('B').isEmpty());
}

// --- bytes that cannot be typed, on a real tty ------------------------------------------------

struct OnPty : SerialFixture {
    void SetUp() override {
        SerialFixture::SetUp();
        Edit("EditParamHW_A")
            ->setText(QString::fromStdString("NAM=COM " + pty.DevKey() + " BD=9600 LRB=1000"));
        ASSERT_TRUE(ConnectA());
    }
    // Sends with Enter in the edit and reads the far end for the bytes expected.
    std::vector<std::uint8_t> SendAndRead(const QString& typed, std::size_t count) {
        TypeInto("EditComPrtAData", typed);
        QTest::keyClick(Edit("EditComPrtAData"), Qt::Key_Return);
        return pty.ReadMaster(count);
    }
    PtyPair pty;
};

TEST_F(OnPty, EscapesAndHexEntryGiveExactlyTheirBytesDLEAndNULIncluded) {
    Click("CheckEscapesA");
    QTest::keyClick(Find<QComboBox>("ComboLineEndA"), Qt::Key_Down);
    QTest::keyClick(Find<QComboBox>("ComboLineEndA"), Qt::Key_Down);
    QTest::keyClick(Find<QComboBox>("ComboLineEndA"), Qt::Key_Down);
    ASSERT_EQ(Find<QComboBox>("ComboLineEndA")->currentText(), "CR LF");
    EXPECT_EQ(SendAndRead("\\x10\\x02A\\x00\\x10\\x03\\\\", 9),
              (std::vector<std::uint8_t>{0x10, 0x02, 'A', 0x00, 0x10, 0x03, '\\', '\r', '\n'}));

    Click("CheckHexEntryA");  // the data format is Hex
    EXPECT_EQ(SendAndRead("10 00 ff 41", 6),
              (std::vector<std::uint8_t>{0x10, 0x00, 0xFF, 0x41, '\r', '\n'}));
    EXPECT_EQ(OpenMessage(), nullptr);
}

TEST_F(OnPty, MalformedEscapesAndHexAreRefusedWithTheirPosition) {
    Click("CheckEscapesA");
    TypeInto("EditComPrtAData", "AT\\q");
    Click("ButtonChnASend");
    QMessageBox* box = OpenMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Malformed escape");
    EXPECT_EQ(box->informativeText(),
              "Message A, position 3: unknown escape \\q (known: \\r \\n \\t \\\\ \\\" \\xNN)");
    Click(box->button(QMessageBox::Ok));
    FreeClosedWindows();

    Click("CheckHexEntryA");
    TypeInto("EditComPrtAData", "10 1G");
    Click("ButtonChnASend");
    box = OpenMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Malformed hex bytes");
    EXPECT_EQ(box->informativeText(), "Message A, position 5: 'G' is not a hexadecimal digit");
    Click(box->button(QMessageBox::Ok));
    FreeClosedWindows();
    Tick(20);
    EXPECT_TRUE(pty.ReadMaster().empty()) << "nothing reached the far end";
}

TEST_F(OnPty, AClosedFarEndShowsAtOnce) {
    pty.CloseMaster();
    Tick();
    EXPECT_EQ(StateText('A'), QString::fromStdString(pty.SlaveName()) + " gone");
}

// --- gone and back -----------------------------------------------------------------------------

TEST_F(SerialFixture, ADeviceThatVanishesShowsAtOnceAndWithReconnectIsTakenAgain) {
    adapter.PlugIn("ttyUSB0");
    Pick(OpenPortList(), Node("ttyUSB0"));
    Click("CheckReconnectA");
    ASSERT_TRUE(ConnectA());
    adapter.Port()->Vanish();
    Tick();
    EXPECT_EQ(StateText('A'), Node("ttyUSB0") + " gone, waiting");

    adapter.Unplug("ttyUSB0");
    Tick(200);  // the watcher saw it go; nothing is back
    EXPECT_EQ(StateText('A'), Node("ttyUSB0") + " gone, waiting");
    adapter.PlugIn("ttyUSB1");  // ttyUSB0 still taken: the same adapter by its by-id name
    ASSERT_TRUE(TickUntil([&] { return StateText('A') == "Channel is Connected"; }, 20));
    EXPECT_TRUE(adapter.Port()->IsOpen());
    EXPECT_EQ(Edit("EditParamHW_A")->text(),
              "NAM=COM DEV='" + Node("ttyUSB1") + "' BD=9600 BIT=8 PAR=N STO=1 LRB=1000");
    EXPECT_EQ(Lines('A'),
              (QStringList{
                  Node("ttyUSB0") + " gone", Node("ttyUSB0") + " is back as " + Node("ttyUSB1"),
                  "Reconnect attempt 1: " + Node("ttyUSB1"), "Reconnected to " + Node("ttyUSB1")}));
    EXPECT_TRUE(Find<QWidget>("CheckDTRA")->isEnabled());
}

}  // namespace
}  // namespace wirelab::test
