// Remembered settings as a user meets them: what one window was set to is
// there in the next, a settings file that is corrupt or not the bench's is
// not used (one message, the defaults, no crash), and Restore Default
// Settings puts everything back as the bench starts. Each test keeps its file
// in a folder of its own.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <ostream>
#include <random>

#include "bench/windows/SettingsFile.h"
#include "tests/bench/windows/GuiFixture.h"
#include "tests/support/TestName.h"

namespace wirelab::test {
namespace {

struct SettingsFixture : GuiFixture {
    void SetUp() override {
        GuiFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        form->RememberSettingsIn(path);
    }

    // The window closes as a user closes it; a new one starts on the same file.
    void Reopen() {
        form->close();
        form.reset();
        FreeClosedWindows();
        StartOn(path);
    }
    // A new window on the file at path, its message (if any) shown with it.
    void StartOn(const QString& file) {
        form = std::make_unique<TMainForm>();
        for (QTimer* timer : form->findChildren<QTimer*>()) timer->stop();
        form->RememberSettingsIn(file);
        EXPECT_EQ(OpenMessage(), nullptr);  // a message waits for the window
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void WriteFile(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray FileBytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The message about the settings file, as the box shows it; "" when none is open.
    QString MessageText() const {
        QMessageBox* box = OpenMessage();
        return box == nullptr ? QString() : box->text() + "\n" + box->informativeText();
    }

    // The window as it starts: the defaults, and the design size in the middle
    // of the screen.
    void ExpectDefaults() {
        EXPECT_TRUE(form->CurrentSettings() == tBenchSettings{});
        EXPECT_EQ(form->size(), QSize(800, 575));
        // Centred before the window had a frame: the frame may stand a little off.
        const QPoint offCentre =
            form->frameGeometry().center() - form->screen()->availableGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << ", " << offCentre.y();
        EXPECT_EQ(Find<QComboBox>("ComboBoxHW")->currentText(), "ChnCom");
        EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), QString(DefParCom['A'].data()));
        EXPECT_TRUE(Find<QRadioButton>("RadioButtonHex")->isChecked());
        EXPECT_EQ(DataFormat, 1);
    }

    // Types into an edit of a notebook page, as a user does after choosing the page.
    void TypeOnPage(int page, const char* edit, const QString& text) {
        Find<QTabWidget>("TabbedParamNoteBook")->setCurrentIndex(page);
        TypeInto(edit, text);
    }

    QTemporaryDir folder;
    // In a folder that does not exist yet: saving makes it.
    const QString path = folder.filePath("config/wirelab/wirelab.ini");
};

enum { kPageChn, kPagePrt, kPageMid, kPageHW };

TEST_F(SettingsFixture, WithoutAFileTheWindowStartsAsAlwaysAndWritesOneOnClosing) {
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(OpenMessage(), nullptr);
    ExpectDefaults();
    form->close();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(FileBytes().contains("Format=1"));
    Reopen();
    EXPECT_EQ(OpenMessage(), nullptr);
    ExpectDefaults();
}

TEST_F(SettingsFixture, WhatOneWindowWasSetToIsThereInTheNext) {
    // The modem line options show while the hardware is a serial port.
    Click("CheckReconnectB");
    Click("CheckLogLinesA");
    Choose("ComboBoxHW", "SimCom");
    Choose("ComboBoxPrt", "ChnLecom");
    TypeOnPage(kPagePrt, "EditParamPrt_A", "NAM=LECOM NOD=4 DNO=2 SCD=OFF LSB=1000 MAS=MASTER");
    Choose("ComboBoxPrt", "ChnPrt");
    Choose("ComboBoxChn", "Chn");
    TypeOnPage(kPagePrt, "EditParamPrt_A", "NAM=PRT NOD=7 DNO=8 LSB=2000");
    TypeOnPage(kPageHW, "EditParamHW_B", "NAM=MBOX LRB=77");
    TypeOnPage(kPageChn, "EditParamChn_A", "NAM=CHN DNA=TOP");
    Click("RadioButtonAscii");
    Click("CheckEscapesA");
    ChooseItem(Find<QComboBox>("ComboLineEndB"), 3);  // CR LF
    Click("CheckRepeatA");
    TypeInto("EditRepeatMsA", "250");
    QTest::keyClick(Find<QLineEdit>("EditRepeatMsA"), Qt::Key_Return);
    SetOptions([](QDialog& options) {
        options.findChild<QComboBox*>("ComboBoxTimeStamps")->setCurrentIndex(1);
        options.findChild<QCheckBox*>("CheckBoxEchoSent")->setChecked(true);
        options.findChild<QCheckBox*>("CheckBoxBreakOnGap")->setChecked(true);
        options.findChild<QSpinBox*>("SpinBoxGapMs")->setValue(250);
        options.findChild<QSpinBox*>("SpinBoxScrollBack")->setValue(500);
    });
    form->resize(700, 520);
    form->move(30, 20);
    const QRect geometry = form->geometry();
    const tBenchSettings before = form->CurrentSettings();
    ASSERT_EQ(before.LayerChoice, 0x91);

    Reopen();
    EXPECT_EQ(OpenMessage(), nullptr);
    EXPECT_TRUE(form->CurrentSettings() == before);
    EXPECT_EQ(form->geometry(), geometry);
    EXPECT_EQ(ChnHierarchy, 0x91);
    EXPECT_EQ(Find<QComboBox>("ComboBoxChn")->currentText(), "Chn");
    EXPECT_EQ(Find<QComboBox>("ComboBoxPrt")->currentText(), "ChnPrt");
    EXPECT_EQ(Find<QComboBox>("ComboBoxHW")->currentText(), "SimCom");
    EXPECT_EQ(Find<QLineEdit>("EditParamChn_A")->text(), "NAM=CHN DNA=TOP");
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_A")->text(), "NAM=PRT NOD=7 DNO=8 LSB=2000");
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_B")->text(), "NAM=MBOX LRB=77");
    EXPECT_TRUE(Find<QRadioButton>("RadioButtonAscii")->isChecked());
    EXPECT_EQ(DataFormat, 0);
    EXPECT_TRUE(Find<QCheckBox>("CheckEscapesA")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckRepeatA")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("EditRepeatMsA")->text(), "250");
    EXPECT_EQ(Find<QComboBox>("ComboLineEndB")->currentText(), "CR LF");
    EXPECT_TRUE(Find<QCheckBox>("CheckLogLinesA")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckReconnectB")->isChecked());
    EXPECT_EQ(Channels['A']->Options().RepeatMs, 250);  // the controller has them too
    EXPECT_TRUE(Channels['B']->Options().Reconnect);
    EXPECT_EQ(TimeStamps(), tTimeStamps::TimeOfDay);
    EXPECT_TRUE(EchoSent());
    EXPECT_EQ(BreakGapMs(), 250);
    EXPECT_EQ(form->ScrollBack(), 500);
    EXPECT_EQ(List('B')->LineLimit(), 500);

    // The text of a layer not chosen now comes back when it is chosen again.
    Choose("ComboBoxPrt", "ChnLecom");
    EXPECT_EQ(Find<QLineEdit>("EditParamPrt_A")->text(),
              "NAM=LECOM NOD=4 DNO=2 SCD=OFF LSB=1000 MAS=MASTER");

    // The channels are built from what was restored.
    Choose("ComboBoxPrt", "ChnPrt");
    Click("ButtonChnABInit");
    ASSERT_TRUE(BothAre("Channel is Connected"));
    EXPECT_EQ(Channels['B']->ParamStr(), "NAM=CHN NAM=PRT NOD=2 DNO=1 LSB=1000 NAM=MBOX LRB=77");
}

TEST_F(SettingsFixture, APINTypedIntoAnEditIsNeverWrittenToTheFile) {
    TypeOnPage(kPageHW, "EditParamHW_A", "NAM=COM COM=1 NAM=SMS PIN='4711' PUK='99887766'");
    form->close();
    const QByteArray written = FileBytes();
    EXPECT_FALSE(written.contains("4711"));
    EXPECT_FALSE(written.contains("99887766"));
    EXPECT_TRUE(written.contains("NAM=COM COM=1 NAM=SMS PIN='' PUK=''"));
    Reopen();
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), "NAM=COM COM=1 NAM=SMS PIN='' PUK=''");
    // Until the PIN is typed again the layer refuses the blank one.
    Click("ButtonChnAInit");
    EXPECT_TRUE(Lines('A').contains("ChSetParam Error in SMS \"ParamString Error\": PIN=''"))
        << Lines('A').join(" | ").toStdString();
}

// A character the layers cannot take stays as typed through another layer
// choice and the settings file (it came back as '?', and Init then tried
// "/dev/tty?"); Init refuses it by name.
TEST_F(SettingsFixture, ACharacterBeyondLatin1StaysAsTypedUntilInitRefusesIt) {
    const QString typed = QString::fromUtf8("NAM=COM DEV='/dev/tty\u20AC' BD=9600");
    Find<QLineEdit>("EditParamHW_A")->setText(typed);
    Choose("ComboBoxHW", "SimCom");
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), DefParMBox['A'].data());
    Choose("ComboBoxHW", "ChnCom");
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), typed);
    Reopen();
    EXPECT_TRUE(FileBytes().contains("NAM=COM DEV='/dev/tty\xE2\x82\xAC' BD=9600"))
        << FileBytes().toStdString();
    EXPECT_EQ(OpenMessage(), nullptr) << "the settings were all used";
    EXPECT_EQ(Find<QLineEdit>("EditParamHW_A")->text(), typed);
    Click("ButtonChnAInit");
    QMessageBox* box = OpenMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Character not in Latin-1");
    EXPECT_TRUE(box->informativeText().contains("U+20AC")) << box->informativeText().toStdString();
    EXPECT_EQ(Channels['A']->State(), tChannelState::csNotInited);
    EXPECT_TRUE(Lines('A').isEmpty()) << Lines('A').join(" | ").toStdString();
}

// Bytes that are no settings file of the bench: the window starts as without
// a file, shows one message naming the file, and writes a good file on closing.
struct UnusableFile {
    const char* Name;
    QByteArray Bytes;
};
void PrintTo(const UnusableFile& file, std::ostream* out) {
    *out << file.Name;
}

QByteArray Garbage() {
    std::mt19937 random(13);
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i) bytes.append(static_cast<char>(random() & 0xFF));
    return bytes;
}

class SettingsUnusable : public SettingsFixture,
                         public ::testing::WithParamInterface<UnusableFile> {};

TEST_P(SettingsUnusable, IsNotUsedAndSaidSoOnce) {
    form.reset();  // the fixture's window; this one starts on the file
    WriteFile(GetParam().Bytes);
    StartOn(path);
    const QString message = MessageText();
    EXPECT_TRUE(message.startsWith("The settings in " + path + " were not used: "))
        << message.toStdString();
    ExpectDefaults();
    OpenMessage()->close();
    FreeClosedWindows();
    EXPECT_EQ(OpenMessage(), nullptr);

    Reopen();  // the file was written anew on closing
    EXPECT_EQ(OpenMessage(), nullptr);
    ExpectDefaults();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsUnusable,
    ::testing::Values(UnusableFile{"random bytes", Garbage()},
                      UnusableFile{"a broken section", "[General\nFormat=1\n[Layers\nChoice=1\n"},
                      UnusableFile{"empty", ""},
                      UnusableFile{"another program's settings",
                                   "[General]\ntheme=dark\n[Layers]\nChoice=1\n"},
                      UnusableFile{"another format", "[General]\nFormat=7\n[Layers]\nChoice=1\n"}),
    [](const auto& info) { return test::TestName(info.param.Name); });

TEST_F(SettingsFixture, ValuesOfTheWrongFormKeepTheirDefaultsAndAreNamed) {
    form.reset();
    WriteFile(
        "[General]\nFormat=1\n"
        "[Layers]\nChoice=300\n"
        "[Display]\nDataFormat=Dec\nEchoSent=maybe\nScrollBack=0\nTimeStamps=TimeOfDay\n"
        "[ChannelA]\nParCom=NAM=COM COM=3, BD=9600\nRepeatMs=@ByteArray(250)\nReconnect=true\n"
        "ParPrt=\"NAM=PRT NOD=9\"\nEscapes=@Variant(garbage)\n"
        "[Window]\nGeometry=@ByteArray(no geometry)\n");
    StartOn(path);
    const QString message = MessageText();
    EXPECT_EQ(message,
              "Some settings in " + path +
                  " were not used.\nNot valid or not known, so the defaults stand: "
                  "ChannelA/Escapes, ChannelA/ParCom, ChannelA/RepeatMs, Display/EchoSent, "
                  "Display/ScrollBack, Layers/Choice, Window/Geometry.");
    tBenchSettings expected;
    expected.DataFormat = 2;
    expected.Display.TimeStamps = tTimeStamps::TimeOfDay;
    expected.Options[0].Reconnect = true;
    expected.Texts[0].Prt = "NAM=PRT NOD=9";
    EXPECT_TRUE(form->CurrentSettings() == expected);
    EXPECT_TRUE(Find<QRadioButton>("RadioButtonDec")->isChecked());
    EXPECT_EQ(form->size(), QSize(800, 575));
}

// A place on a screen that is gone, or a size no screen has, is not used.
TEST_F(SettingsFixture, AGeometryThatFitsNoScreenLeavesTheWindowWhereItStarts) {
    const QRect screen = form->screen()->availableGeometry();
    const QRect away[] = {QRect(screen.right() + 100, 10, 700, 500),
                          QRect(10, 10, screen.width() * 3, screen.height() * 3)};
    for (const QRect& frame : away) {
        form->close();
        form.reset();
        FreeClosedWindows();
        QWidget probe;
        probe.setGeometry(frame);
        ASSERT_EQ(SavedFrame(probe.saveGeometry()), frame);
        ASSERT_FALSE(FitsAScreen(frame));
        ASSERT_EQ(SaveSettingsFile(path, tBenchSettings{}, probe.saveGeometry()), std::nullopt);
        StartOn(path);
        EXPECT_EQ(OpenMessage(), nullptr);
        ExpectDefaults();
    }
}

TEST_F(SettingsFixture, TheFrameIsReadFromTheGeometryAsTheWindowSavedIt) {
    form->move(40, 30);
    form->resize(640, 480);
    EXPECT_EQ(SavedFrame(form->saveGeometry()), form->frameGeometry());
    EXPECT_TRUE(FitsAScreen(form->frameGeometry()));
    EXPECT_EQ(SavedFrame(QByteArray("\x01\xD9\xD0\xCB")), std::nullopt);  // cut short
    EXPECT_EQ(SavedFrame(QByteArray(64, 'x')), std::nullopt);
}

TEST_F(SettingsFixture, RestoreDefaultsAsksThenPutsEverythingBackAndWritesIt) {
    ASSERT_TRUE(ConnectOverSimCom("ChnPrt"));
    TypeInto("EditParamHW_A", "NAM=MBOX LRB=33");
    Click("RadioButtonDec");
    Click("CheckEscapesB");
    SetOptions([](QDialog& options) {
        options.findChild<QCheckBox*>("CheckBoxEchoSent")->setChecked(true);
    });
    form->resize(640, 500);
    const tBenchSettings changed = form->CurrentSettings();

    const auto ask = [this] {
        Find<QAction>("MenuRestoreDefaults")->trigger();
        return Find<QMessageBox>("RestoreDefaultsQuestion");
    };
    QMessageBox* question = ask();
    ASSERT_NE(question, nullptr);
    Click(question->button(QMessageBox::Cancel));
    FreeClosedWindows();
    EXPECT_TRUE(form->CurrentSettings() == changed);
    EXPECT_EQ(StateText('A'), "Channel is Connected");

    question = ask();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->button(QMessageBox::Yes)->text(), "Restore Defaults");
    Click(question->button(QMessageBox::Yes));
    FreeClosedWindows();
    ExpectDefaults();
    EXPECT_FALSE(EchoSent());
    EXPECT_FALSE(Find<QCheckBox>("CheckEscapesB")->isChecked());
    EXPECT_EQ(Find<QComboBox>("ComboBoxPrt")->currentText(), "No Protocol");
    EXPECT_TRUE(BothAre("Channel not Inited"));
    const QByteArray written = FileBytes();
    EXPECT_TRUE(written.contains("Choice=0")) << written.toStdString();

    // Written at once: a window that starts on the file now has the defaults.
    form.reset();
    StartOn(path);
    EXPECT_EQ(OpenMessage(), nullptr);
    ExpectDefaults();
}

TEST(SettingsPath, TheUsersFileIsInTheConfigurationFolderOfTheEnvironment) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());  // the tests' own folder (GuiMain)
    EXPECT_EQ(UserSettingsPath(), config + "/wirelab/wirelab.ini");
}

}  // namespace
}  // namespace wirelab::test
