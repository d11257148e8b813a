// Renders every window of the bench into PNG files, to look at them:
//   wirelab_screenshots [folder]      (default: screenshots)
// The channels run over the simulated line; time is stepped here, not waited for.
// Rendering uses the offscreen platform unless QT_QPA_PLATFORM names another.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "bench/core/Controller.h"
#include "bench/core/DisplayOptions.h"
#include "bench/core/Settings.h"
#include "bench/windows/AboutBox.h"
#include "bench/windows/ChooseChannelForm.h"
#include "bench/windows/HierarchyForm.h"
#include "bench/windows/MainForm.h"
#include "channels/core/Timer.h"
#include "channels/stack/ChnStartUp.h"

namespace {

using namespace wirelab;

bool Save(QWidget& window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name) + ".png");
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// Main-loop ticks with a stopwatch step every fifth tick, as the two timers run.
void Run(TMainForm& form, int ticks) {
    for (int tick = 1; tick <= ticks; ++tick) {
        form.MakeChannels();
        if (tick % 5 == 0) tTimer::TickAll();
    }
    QApplication::processEvents();
}

void Click(QWidget& form, const char* name) {
    form.findChild<QPushButton*>(name)->click();
}

// Opens a dialog through its menu entry, saves it (after prepare, if given)
// and closes it again.
bool SaveDialog(TMainForm& form, const char* action, const char* dialog, const QDir& folder,
                const char* name, const std::function<void(QDialog&)>& prepare = {}) {
    form.findChild<QAction*>(action)->trigger();
    QApplication::processEvents();
    auto* window = form.findChild<QDialog*>(dialog);
    if (window == nullptr) return false;
    if (prepare) prepare(*window);
    const bool saved = Save(*window, folder, name);
    window->reject();
    QApplication::processEvents();
    return saved;
}

void Choose(TMainForm& form, std::uint8_t choice) {
    form.SetChnHierarchy(choice);
    form.ShowSelectorItems(tLayerChoice::Decode(choice));
}

// Channel A on a pseudo-terminal whose far end answers: the row of modem
// lines (a pty has none), the entry options and the port list's button.
bool SaveSerial(TMainForm& form, const QDir& folder) {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    Choose(form, 0x00);
    Run(form, 100);
    Click(form, "ButtonChnBClear");
    form.findChild<QLineEdit*>("EditParamHW_A")
        ->setText(QString("NAM=COM DEV='%1' BD=115200 LRB=1000").arg(name));
    form.findChild<QCheckBox*>("CheckEscapesA")->setChecked(true);
    form.findChild<QComboBox*>("ComboLineEndA")->setCurrentIndex(1);  // CR
    form.findChild<QCheckBox*>("CheckReconnectA")->setChecked(true);
    form.findChild<QLineEdit*>("EditComPrtAData")->setText("AT\\x10\\x02");
    Click(form, "ButtonChnAInit");
    Run(form, 20);
    Click(form, "ButtonChnASend");
    const char answer[] = "OK\r\n";
    const bool written = write(master, answer, sizeof answer - 1) == sizeof answer - 1;
    Run(form, 20);
    const bool saved = written && Save(form, folder, "main-serial");
    Click(form, "ButtonChnAInit");  // done again, before the pty goes
    Run(form, 20);
    close(slave);
    close(master);
    return saved;
}

// Channel B with its tools and macro buttons, in the hex dump, after a modem's
// answer and a few macros came from A over the simulated line with ChnPrt.
bool SaveTools(TMainForm& form, const QDir& folder) {
    Choose(form, 0x11);  // ChnPrt, SimCom
    Run(form, 100);
    form.resize(1080, 700);
    form.SetChannelTools(true);
    form.SetMacroButtons(true);
    tMacros macros = DefaultMacros();
    const char* names[] = {"ATZ", "ATI", "Status", "DLE STX", "Ping", "Reset"};
    const char* texts[] = {"ATZ\r", "ATI\r", "AT+CSQ\r", "10 02", "ping\r\n", "\x1B!R"};
    for (std::size_t i = 0; i < 6; ++i) {
        macros[i].Name = names[i];
        macros[i].Text = texts[i];
        macros[i].Hex = i == 3;
    }
    form.ApplySettings([&] {
        tBenchSettings settings = form.CurrentSettings();
        settings.Macros[0] = settings.Macros[1] = macros;
        settings.DataFormat = kHexDumpFormat;
        return settings;
    }());
    Click(form, "ButtonChnABInit");
    Run(form, 200);
    form.findChild<QLineEdit*>("EditComPrtAData")->setText("+CSQ: 21,99 OK; firmware 2.4.1 ready");
    Click(form, "ButtonChnASend");
    Run(form, 20);
    for (const char* macro : {"ButtonMacroA1", "ButtonMacroA2", "ButtonMacroA4"}) {
        Click(form, macro);
        Run(form, 20);
    }
    const QWidget* caption = form.findChild<QWidget*>("LabelChannelB");
    const QWidget* bar = form.findChild<QWidget*>("MacroBarB");
    const QWidget* list = form.findChild<QWidget*>("ListBoxChnB");
    const QRect channel(caption->x() - 4, caption->y() - 4, list->width() + 8,
                        bar->y() + bar->height() - caption->y() + 8);
    const QString path = folder.filePath("channel-tools.png");
    const bool saved = form.centralWidget()->grab(channel).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    const bool whole = Save(form, folder, "main-tools");
    Click(form, "ButtonChnABDone");
    Run(form, 50);
    form.SetChannelTools(false);
    form.SetMacroButtons(false);
    form.resize(800, 575);
    return saved && whole;
}

// The Channel menu with its entry Restore Default Settings, and the question
// that entry asks.
bool SaveRestoreDefaults(TMainForm& form, const QDir& folder) {
    QMenu* channel = form.menuBar()->actions().front()->menu();
    channel->popup(form.mapToGlobal(QPoint(0, form.menuBar()->height())));
    QApplication::processEvents();
    bool saved = Save(*channel, folder, "menu-channel");
    channel->hide();
    form.findChild<QAction*>("MenuRestoreDefaults")->trigger();
    QApplication::processEvents();
    auto* question = form.findChild<QMessageBox*>("RestoreDefaultsQuestion");
    saved = question != nullptr && Save(*question, folder, "restore-defaults") && saved;
    if (question != nullptr) question->button(QMessageBox::Cancel)->click();
    QApplication::processEvents();
    return saved;
}

// The message about a settings file with values that are not used; the window
// takes the file's other values, the defaults.
bool SaveIgnoredSettings(TMainForm& form, const QDir& folder) {
    const QTemporaryDir config;
    const QString path = config.filePath("wirelab.ini");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("[General]\nFormat=1\n[Layers]\nChoice=300\n[ChannelA]\nRepeatMs=5\n");
    file.close();
    form.RememberSettingsIn(path);
    QApplication::processEvents();
    auto* message = form.findChild<QMessageBox*>("ErrorMessage");
    const bool saved = message != nullptr && Save(*message, folder, "settings-ignored");
    if (message != nullptr) message->close();
    QApplication::processEvents();
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ChnStartUp();
    BenchStartUp();
    bool ok = true;
    {
        QApplication app(argc, argv);
        SetUpBenchApplication(app);
        const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("screenshots"));
        QDir().mkpath(folder.path());
        TMainForm form;
        for (QTimer* timer : form.findChildren<QTimer*>()) timer->stop();
        form.show();
        QApplication::processEvents();
        ok &= Save(form, folder, "main-start");
        ok &= SaveDialog(form, "MenuDebChnHier", "FormChannelHierarchy", folder,
                         "hierarchy-not-initialised");

        Choose(form, 0x91);  // Chn, ChnPrt, SimCom
        Click(form, "ButtonChnABInit");
        Run(form, 200);
        Click(form, "ButtonChnASend");
        Click(form, "ButtonChnBSend");
        Run(form, 20);
        ok &= Save(form, folder, "main-simcom");
        ok &=
            SaveDialog(form, "MenuDisplayOptions", "FormDisplayOptions", folder, "display-options");
        // Time stamps, echo, every byte visible in ASCII, a capture running.
        SetTimeStamps(tTimeStamps::TimeOfDay);
        SetEchoSent(true);
        form.findChild<QAbstractButton*>("RadioButtonAscii")->click();
        form.findChild<QLineEdit*>("EditComPrtAData")->setText("OK\r\n");
        const QString capture = folder.filePath("capture-a.txt");
        Channels['A']->Display().Capture().Start(capture.toStdString(), tCaptureMode::Text, true);
        Click(form, "ButtonChnASend");
        Run(form, 20);
        Click(form, "ButtonChnBSend");
        Run(form, 20);
        ok &= Save(form, folder, "main-display");
        Channels['A']->Display().Capture().Stop();
        QFile::remove(capture);
        SetDefaultDisplayOptions();
        // The network port picked, not yet accepted.
        ok &= SaveDialog(form, "MenuItChooseChn", "FormChooseChannel", folder, "chooser",
                         [](QDialog& chooser) {
                             chooser.findChild<QRadioButton*>("RadioButtonChnNet")->click();
                         });
        ok &= SaveDialog(form, "MenuDebChnHier", "FormChannelHierarchy", folder, "hierarchy");

        Choose(form, 0x21);  // ChnLecom, SimCom
        Run(form, 100);
        Click(form, "ButtonChnABInit");
        Run(form, 200);
        Click(form, "ButtonChnASend");  // a read request from the master
        Run(form, 20);
        Click(form, "ButtonChnBSend");  // the slave's ACK
        Run(form, 20);
        ok &= Save(form, folder, "main-lecom");

        Choose(form, 0x15);  // ChnPrt, ChnMod, SimCom
        Run(form, 100);
        ok &= SaveDialog(form, "MenuAbout", "AboutBox", folder, "about");
        Click(form, "ButtonChnABInit");
        Run(form, 5);
        ok &= SaveDialog(form, "MenuDebChnHier", "FormChannelHierarchy", folder, "hierarchy-modem");
        form.resize(600, 500);
        QApplication::processEvents();
        ok &= Save(form, folder, "main-narrow");
        form.resize(800, 575);
        ok &= SaveSerial(form, folder);
        ok &= SaveTools(form, folder);
        ok &= SaveRestoreDefaults(form, folder);
        ok &= SaveIgnoredSettings(form, folder);
    }
    BenchShutDown();
    ChnShutDown();
    return ok ? 0 : 1;
}
