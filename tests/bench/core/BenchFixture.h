// Two controllers with fake views over a fresh registry and fresh mailboxes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "bench/core/Controller.h"
#include "bench/core/DisplayOptions.h"
#include "channels/core/Timer.h"
#include "channels/stack/ChnStartUp.h"
#include "tests/bench/core/FakeViews.h"
#include "tests/support/PollUntil.h"

namespace wirelab::test {

struct BenchFixture : ::testing::Test {
    void SetUp() override {
        ChnStartUp();
        BenchStartUp();
        ChnHierarchy = 0;
        DataFormat = 1;
        SetDefaultDisplayOptions();
    }
    void TearDown() override {
        a.reset();
        b.reset();
        BenchShutDown();
        ChnShutDown();
        SetDefaultDisplayOptions();
    }

    // Both controllers, their edits filled for this layer choice.
    void Create(std::uint8_t hierarchy) {
        ChnHierarchy = hierarchy;
        a = std::make_unique<tChannel>('A', va.Views());
        b = std::make_unique<tChannel>('B', vb.Views());
    }

    // One timer tick of the main window; the stopwatch steps along with it.
    void Tick() {
        a->MakeChn();
        b->MakeChn();
        tTimer::TickAll();
    }

    // Ticks until done() holds; false if it did not within the limit.
    bool TickUntil(const std::function<bool()>& done, int limit = 200) {
        return PollUntil(
            done, [this] { Tick(); }, tBound::Steps(limit));
    }

    bool BothConnected() {
        return TickUntil([this] {
            return a->State() == tChannelState::csConnected &&
                   b->State() == tChannelState::csConnected;
        });
    }

    void InitBoth() {
        a->InitChn();
        b->InitChn();
    }

    // Channel A's list.
    bool HasLine(const std::string& line) const {
        const auto& lines = va.list.lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int LinesStartingWith(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(va.list.lines.begin(), va.list.lines.end(),
                          [&prefix](const std::string& line) { return line.starts_with(prefix); }));
    }

    FakeChannelViews va, vb;
    std::unique_ptr<tChannel> a, b;
};

}  // namespace wirelab::test
