// How long the bench takes to start, beside a bare Qt window, for a timer of
// whole commands (scripts/startup runs hyperfine over both):
//   wirelab_startup_harness bare          a main window of the bench's size
//   wirelab_startup_harness bench FILE    the bench as it starts, FILE its settings
// Each shows its window, lets the event loop deliver what showing it posted
// (the first paint among it), and ends. A settings file that is not there yet
// is written at the end, so the next start reads one, as a user's does.
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "bench/core/Controller.h"
#include "bench/windows/MainForm.h"
#include "channels/stack/ChnStartUp.h"

namespace {

using namespace wirelab;

// Runs an event loop until what is posted now has been delivered; not the
// application's, whose end would close the windows.
void DeliverPosted() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

void Bare() {
    QMainWindow window;
    window.resize(800, 575);
    window.show();
    DeliverPosted();
}

void Bench(const QString& settings) {
    const bool found = QFileInfo::exists(settings);
    TMainForm form;
    form.RememberSettingsIn(settings);
    form.show();
    DeliverPosted();
    if (!found) form.close();
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool bench = argc == 3 && std::strcmp(argv[1], "bench") == 0;
    if (!bench && (argc != 2 || std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: wirelab_startup_harness bare | bench SETTINGS-FILE\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!bench) {
        QApplication app(argc, argv);
        Bare();
        return 0;
    }
    // As the bench's own main does it.
    ChnStartUp();
    BenchStartUp();
    {
        QApplication app(argc, argv);
        SetUpBenchApplication(app);
        Bench(QString::fromLocal8Bit(argv[2]));
    }
    BenchShutDown();
    ChnShutDown();
    return 0;
}
