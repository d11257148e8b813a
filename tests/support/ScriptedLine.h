// A bottom layer driven by the test: bytes and receive errors wait in a queue until
// the layer above takes them, and every block sent from above is recorded. Two of
// them joined by `peer` form a line: what one sends, the other receives.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab {

struct ScriptedLine : TChnVirt {
    struct Unit {
        std::uint8_t byte;
        bool error;
    };
    std::deque<Unit> input;
    std::vector<std::string> sent;
    ScriptedLine* peer = nullptr;
    std::function<void()> onReceiveReady;  // runs inside ChReceiveReady, to test re-entry

    void Feed(std::string_view bytes) {
        for (char c : bytes) input.push_back({static_cast<std::uint8_t>(c), false});
    }
    // A byte that arrives together with a receive error (a parity error, say).
    void FeedError(std::uint8_t byte = 0) { input.push_back({byte, true}); }

    std::uint16_t ChReceiveReady() override {
        if (onReceiveReady) onReceiveReady();
        return Connected() && !input.empty() ? 0 : 1;
    }
    std::uint8_t ChReceiveChar() override {
        if (input.empty()) {
            ChSetReceiveResult(Code(kNotReceiveReady));
            return 0;
        }
        const Unit unit = input.front();
        input.pop_front();
        if (unit.error) ChSetReceiveResult(Code(kGlobalError));
        return unit.byte;
    }
    void ChSend(const void* data, std::uint16_t length) override {
        if (!Connected()) return ChSetSendResult(Code(kNotConnect));
        std::string block(static_cast<const char*>(data), length);
        sent.push_back(block);
        if (peer != nullptr) peer->Feed(block);
    }
    void ChReceiveFlush() override { input.clear(); }
};

}  // namespace wirelab
