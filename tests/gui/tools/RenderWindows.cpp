// Renders every window of the bench into PNG files, to look at them:
//   wirelab_screenshots [folder]      (default: screenshots)
// The channels run over the simulated line; time is stepped here, not waited for.
// Rendering uses the offscreen platform unless QT_QPA_PLATFORM names another.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "bench/AboutBox.h"
#include "bench/ChooseChannelForm.h"
#include "bench/Controller.h"
#include "bench/DisplayOptions.h"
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
    form.ShowSelectorItems(choice >> 7, (choice >> 4) & 0x07, (choice >> 2) & 0x03, choice & 0x03);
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
    }
    BenchShutDown();
    ChnShutDown();
    return ok ? 0 : 1;
}
