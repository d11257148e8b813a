// Starts the bench: the channel library, the simulated line's mailboxes, then
// the main window with the user's remembered settings until it is closed; the
// registry goes last.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "bench/core/Controller.h"
#include "bench/windows/MainForm.h"
#include "bench/windows/SettingsFile.h"
#include "channels/stack/ChnStartUp.h"

namespace {

// Qt aborts when it finds no display; a person should read why instead.
bool DisplayAvailable(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    }
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!DisplayAvailable(argc, argv)) {
        std::fprintf(stderr,
                     "Test Wirelab needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set.\nStart it in a desktop session, over ssh -X, or under xvfb-run.\n");
        return 1;
    }
    wirelab::ChnStartUp();
    wirelab::BenchStartUp();
    int result = 0;
    {
        QApplication app(argc, argv);
        wirelab::SetUpBenchApplication(app);
        wirelab::TMainForm mainForm;
        mainForm.RememberSettingsIn(wirelab::UserSettingsPath());
        mainForm.show();
        result = QApplication::exec();
    }
    wirelab::BenchShutDown();
    wirelab::ChnShutDown();
    return result;
}
