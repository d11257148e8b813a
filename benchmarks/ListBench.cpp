// Adding a line to a channel's list, with the rule that scrolls the newest
// line into view, on a list held at 100 and at 100 000 lines (each line added
// drops the oldest). The window is offscreen; "Paint" also draws the list
// after every line, as the screen would. The QListWidget rows are the lists
// as they were, for reference.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/core/ChannelDisplay.h"
#include "bench/windows/LineList.h"

namespace wirelab {
namespace {

// The application lives for one run of a list benchmark and no longer: made
// after Qt's globals and gone before them, so the binary also ends cleanly.
// Its platform is always offscreen, whatever the environment says.
std::unique_ptr<QApplication> gApplication;

void StartApplication(const benchmark::State&) {
    static char name[] = "wirelab_benchmarks";
    static char option[] = "-platform";
    static char platform[] = "offscreen";
    // Qt takes the options it reads out of the arguments, and keeps them.
    static int argc = 0;
    static char* argv[4] = {};
    argc = 3;
    argv[0] = name;
    argv[1] = option;
    argv[2] = platform;
    gApplication = std::make_unique<QApplication>(argc, argv);
}

void EndApplication(const benchmark::State&) {
    gApplication.reset();
}

const std::uint8_t kMessage[16] = {'1',  '2',  '3',  '4',  'O', 'K', '\r', '\n',
                                   0x00, 0x1B, 0x7F, 0x80, 'a', 'b', 'c',  'd'};

void ListAppend(benchmark::State& state, bool paint) {
    const int lines = static_cast<int>(state.range(0));
    tLineListView view(nullptr);
    view.resize(395, 150);
    view.SetLineLimit(lines);
    view.show();
    tQtLineList list(&view);
    tChannelDisplay display(&list);
    for (int line = 0; line < lines; ++line)
        display.ReceivedMessage(kMessage, sizeof kMessage, true);
    QApplication::processEvents();
    for (auto _ : state) {
        display.ReceivedMessage(kMessage, sizeof kMessage, true);
        if (paint) view.viewport()->repaint();
    }
    state.counters["lines"] = view.LineCount();
}

void ListAppend(benchmark::State& state) {
    ListAppend(state, false);
}
void ListAppendPaint(benchmark::State& state) {
    ListAppend(state, true);
}

// The list of old: an item per line, the scroll rule through scrollToItem.
void QListWidgetReference(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    QListWidget view;
    view.resize(395, 150);
    view.setUniformItemSizes(true);
    view.show();
    for (int line = 0; line < lines; ++line) view.addItem(" $31 $32 $33 $34");
    QApplication::processEvents();
    for (auto _ : state) {
        view.addItem(" $31 $32 $33 $34");
        delete view.takeItem(0);
        const double visible = view.viewport()->height() / 13.0;
        view.scrollToItem(view.item(static_cast<int>(std::lround(view.count() - visible))),
                          QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
    }
}

// Each list size in an application of its own.
void ListSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(100)->Arg(100000)->Setup(StartApplication)->Teardown(EndApplication);
}

BENCHMARK(ListAppend)->Apply(ListSizes);
BENCHMARK(ListAppendPaint)->Apply(ListSizes);
BENCHMARK(QListWidgetReference)->Apply(ListSizes);

}  // namespace
}  // namespace wirelab
