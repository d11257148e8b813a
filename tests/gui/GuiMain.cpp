// The GUI tests need one QApplication for the whole run, with the bench's
// font. They run on the offscreen platform unless QT_QPA_PLATFORM names
// another, so that listing and running them needs no display.
#include <gtest/gtest.h>

#include <QApplication>

#include "bench/MainForm.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    wirelab::SetUpBenchApplication(app);
    return RUN_ALL_TESTS();
}
