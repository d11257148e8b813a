// A bottom layer whose device has gone for sending: from the first block that
// begins with `refuseFrom` on (every block when it is empty) it refuses what
// the layer above sends, and notes when each block was offered. A layer under
// test is put on top of it with tLayerOver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "channels/core/Timer.h"
#include "tests/support/ScriptedLine.h"

namespace wirelab {

struct RefusingLine : ScriptedLine {
    RefusingLine() { clock.Start(); }

    std::string refuseFrom;
    bool refusing = false;
    std::vector<std::string> refused;
    std::vector<std::int32_t> refusedAt;  // ms on the line's stopwatch
    tTimer clock;

    // What it takes is sent at once.
    std::uint16_t ChSendReady() override { return Connected() ? 0 : 1; }
    void ChSend(const void* data, std::uint16_t length) override {
        std::string block(static_cast<const char*>(data), length);
        refusing = refusing || block.starts_with(refuseFrom);
        if (!refusing) return ScriptedLine::ChSend(data, length);
        refused.push_back(std::move(block));
        refusedAt.push_back(clock.Count());
        ChSetSendResult(Code(kGlobalError));
    }
};

// A layer with a given lower layer, which it owns from then on.
template <class Layer>
class tLayerOver : public Layer {
public:
    explicit tLayerOver(TChnVirt* lower) { this->next_ = lower; }
};

}  // namespace wirelab
