// The GUI tests need one QApplication for the whole run, with the bench's
// font. They run on the offscreen platform unless QT_QPA_PLATFORM names
// another, so that listing and running them needs no display, and with a
// configuration folder of their own, so that no test reads or writes the
// settings of the user who runs them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "bench/windows/MainForm.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    wirelab::SetUpBenchApplication(app);
    return RUN_ALL_TESTS();
}
