// What the bench costs over time, in CPU of one core from /proc/self/stat:
//   wirelab_cpu_harness [exchange seconds] [idle seconds]      (600 and 60)
// 1. a bare Qt window with the bench's two timers (10 ms and 55 ms) idles;
// 2. the bench window, both channels connected over SimCom, idles;
// 3. both channels send every 10 ms (reported per interval);
// 4. the bench idles again with the full lists;
// 5. the bare window idles again: the bench's idle figures are given as a
//    ratio to the mean of both bare ones, so a machine whose load drifts
//    during a long run skews them less.
// The windows are offscreen unless QT_QPA_PLATFORM names another platform;
// every phase runs the real event loop and the windows' own timers.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/core/Controller.h"
#include "bench/windows/LineList.h"
#include "bench/windows/MainForm.h"
#include "channels/stack/ChnStartUp.h"

namespace {

using namespace wirelab;
using Clock = std::chrono::steady_clock;

// User and system time of the process so far, in seconds.
double CpuSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields after it are counted from its ")".
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int field = 3; field < 14; ++field) fields >> skip;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void RunEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU of one core in percent while the event loop runs for that long.
double CpuPercent(double seconds) {
    const double before = CpuSeconds();
    const Clock::time_point start = Clock::now();
    RunEventLoop(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (CpuSeconds() - before) / wall;
}

double BareWindow(double seconds) {
    QMainWindow window;
    window.resize(800, 575);
    QTimer ten;
    ten.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ten, &QTimer::timeout, [] {});
    ten.start(10);
    QTimer stopwatch;
    stopwatch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stopwatch, &QTimer::timeout, [] {});
    stopwatch.start(55);
    window.show();
    return CpuPercent(seconds);
}

std::string Lines(TMainForm& form) {
    return std::to_string(form.ListOf('A')->LineCount()) + " + " +
           std::to_string(form.ListOf('B')->LineCount()) + " lines";
}

struct tFigures {
    double idleBefore = 0;
    double idleAfter = 0;
};

// The bench window's phases; false when its channels did not connect.
bool BenchWindow(double exchange, double idle, tFigures& figures) {
    TMainForm form;
    form.show();
    form.SetChnHierarchy(0x01);
    form.ShowSelectorItems(tLayerChoice::Decode(0x01));
    form.findChild<QAbstractButton*>("ButtonChnABInit")->click();
    RunEventLoop(1);
    if (Channels['A']->State() != tChannelState::csConnected ||
        Channels['B']->State() != tChannelState::csConnected)
        return false;
    figures.idleBefore = CpuPercent(idle);
    std::printf("bench, both channels connected over SimCom, idle %.0f s: %.2f %%\n", idle,
                figures.idleBefore);
    std::fflush(stdout);

    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sender, &QTimer::timeout, [] {
        Channels['A']->SendChn();
        Channels['B']->SendChn();
    });
    sender.start(10);
    const double interval = std::min(60.0, exchange);
    for (double done = 0; done < exchange; done += interval) {
        const double cpu = CpuPercent(interval);
        std::printf("exchange, both sending every 10 ms, %3.0f..%3.0f s: %.2f %% (%s)\n", done,
                    done + interval, cpu, Lines(form).c_str());
        std::fflush(stdout);
    }
    sender.stop();
    RunEventLoop(1);  // the last messages arrive
    figures.idleAfter = CpuPercent(idle);
    std::printf("bench idle %.0f s after the exchange: %.2f %% (%s)\n", idle, figures.idleAfter,
                Lines(form).c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const double exchange = argc > 1 ? std::atof(argv[1]) : 600;
    const double idle = argc > 2 ? std::atof(argv[2]) : 60;
    ChnStartUp();
    BenchStartUp();
    bool connected = false;
    {
        QApplication app(argc, argv);
        SetUpBenchApplication(app);
        const double bareBefore = BareWindow(idle);
        std::printf("bare window, timers of 10 and 55 ms, idle %.0f s: %.2f %%\n", idle,
                    bareBefore);
        std::fflush(stdout);
        tFigures figures;
        connected = BenchWindow(exchange, idle, figures);
        if (connected) {
            const double bareAfter = BareWindow(idle);
            const double bare = (bareBefore + bareAfter) / 2;
            std::printf("bare window again, idle %.0f s: %.2f %%\n", idle, bareAfter);
            std::printf("bench idle / bare window: %.2fx before the exchange, %.2fx after\n",
                        figures.idleBefore / bare, figures.idleAfter / bare);
        } else {
            std::printf("the channels did not connect over SimCom\n");
        }
    }
    BenchShutDown();
    ChnShutDown();
    return connected ? 0 : 1;
}
