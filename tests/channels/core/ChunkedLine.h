// A bottom layer for the block path of the receivers: the test queues the bytes
// (some spoiled by a receive error), releases as many as it likes to the layer
// above, and bounds how many one block hands up. What was taken shows how far
// the layer above read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab::test {

struct ChunkedLine : TChnVirt {
    ChunkedLine() { SetTypeName("CHUNKED"); }

    void Queue(const std::vector<std::uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        spoiled.resize(bytes.size(), false);
    }
    // A byte that comes with a receive error (a parity error, say).
    void QueueSpoiled(std::uint8_t byte) {
        bytes.push_back(byte);
        spoiled.push_back(true);
    }
    void Release(std::size_t count) { released = std::min(bytes.size(), released + count); }
    void ReleaseAll() { released = bytes.size(); }
    std::size_t Waiting() const { return released - taken; }

    std::uint16_t ChReceiveReady() override { return Connected() && Waiting() > 0 ? 0 : 1; }
    std::uint8_t ChReceiveChar() override {
        std::uint8_t byte = 0;
        ChunkedLine::ChReceiveBlock(&byte, 1);
        return byte;
    }
    std::uint16_t ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) override {
        if (!Connected()) {
            ChSetReceiveResult(Code(kNotConnect));
            return 0;
        }
        const std::size_t most = std::min<std::size_t>({BlockRoom(capacity), limit, Waiting()});
        std::uint16_t count = 0;
        while (count < most) {
            const bool bad = spoiled[taken];
            data[count++] = bytes[taken++];
            if (bad) {
                ChSetReceiveResult(Code(kGlobalError));
                break;
            }
        }
        return count;
    }
    void ChReceiveFlush() override { taken = released; }

    std::vector<std::uint8_t> bytes;
    std::vector<bool> spoiled;
    std::size_t released = 0;
    std::size_t taken = 0;
    std::size_t limit = 0xFFFF;  // the most bytes one block hands up
};

}  // namespace wirelab::test
