// Renders every window of the bench into PNG files, to look at them:
//   wirelab_screenshots [folder]      (default: screenshots)
// The channels run over the simulated line; time is stepped here, not waited for.
// Rendering uses the offscreen platform unless QT_QPA_PLATFORM names another.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

#include <cstdio>

#include "bench/AboutBox.h"
#include "bench/ChooseChannelForm.h"
#include "bench/Controller.h"
#include "bench/HierarchyForm.h"
#include "bench/MainForm.h"
#include "channels/ChnStartUp.h"
#include "channels/Timer.h"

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

// Opens a dialog through its menu entry, saves it and closes it again.
bool SaveDialog(TMainForm& form, const char* action, const char* dialog, const QDir& folder,
                const char* name) {
    form.findChild<QAction*>(action)->trigger();
    QApplication::processEvents();
    auto* window = form.findChild<QDialog*>(dialog);
    if (window == nullptr) return false;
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
        ok &= SaveDialog(form, "MenuItChooseChn", "FormChooseChannel", folder, "chooser");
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
    }
    BenchShutDown();
    ChnShutDown();
    return ok ? 0 : 1;
}
