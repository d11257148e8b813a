// Starts the bench: the channel library, the simulated line's mailboxes, then
// the main window until it is closed; the registry goes last.
#include <QApplication>

#include "bench/Controller.h"
#include "bench/MainForm.h"
#include "channels/ChnStartUp.h"

int main(int argc, char* argv[]) {
    wirelab::ChnStartUp();
    wirelab::BenchStartUp();
    int result = 0;
    {
        QApplication app(argc, argv);
        wirelab::SetUpBenchApplication(app);
        wirelab::TMainForm mainForm;
        mainForm.show();
        result = QApplication::exec();
    }
    wirelab::BenchShutDown();
    wirelab::ChnShutDown();
    return result;
}
