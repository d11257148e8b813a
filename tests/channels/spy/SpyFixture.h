// The spy between two bottom layers in the tests: over the simulated line,
// over pseudo-terminals, or over fake serial ports, with its record kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channels/spy/Spy.h"
#include "tests/support/StackFixture.h"

namespace wirelab::test {

using Bytes = std::vector<std::uint8_t>;

// A clock the test moves.
struct StepClock : tMicroClock {
    std::uint64_t NowUs() override { return now; }
    std::uint64_t now = 1'000'000;
};

// A connected bottom layer built from text ("NAM=MBOX RMB=..."); fails the test
// when it does not connect.
inline ChnPtr Bottom(const std::string& text) {
    const std::string name = text.substr(4, text.find(' ') - 4);
    ChnPtr layer(ChnCollection->CreateByName(name));
    layer->ChSetParam(text);
    EXPECT_EQ(layer->ChResult(), 0) << text;
    layer->ChOpen();
    layer->ChConnect();
    EXPECT_EQ(layer->ChResult(), 0) << text << ": " << layer->ChErrorDetail();
    EXPECT_EQ(layer->ChState(), kStateConnected) << text;
    return layer;
}

// The spy over two bottom layers, its record kept line by line.
struct SpyRig {
    SpyRig(const std::string& a, const std::string& b, tMicroClock& clock = SteadyMicroClock())
        : sideA(Bottom(a)), sideB(Bottom(b)), spy(*sideA, *sideB, clock) {
        spy.onRecord = [this](const tRecordLine& line) { record.push_back(line); };
    }

    // The bytes that came from side, as the record has them.
    Bytes From(tSide side) const {
        Bytes bytes;
        for (const tRecordLine& line : record) {
            if (line.kind == tRecordLine::tKind::Data && line.side == side)
                bytes.insert(bytes.end(), line.bytes.begin(), line.bytes.end());
        }
        return bytes;
    }
    std::vector<std::string> Notes() const {
        std::vector<std::string> notes;
        for (const tRecordLine& line : record) {
            if (line.kind == tRecordLine::tKind::Note)
                notes.push_back(std::string(1, SideLetter(line.side)) + " " + line.text);
        }
        return notes;
    }

    ChnPtr sideA;
    ChnPtr sideB;
    tSpy spy;
    std::vector<tRecordLine> record;
};

}  // namespace wirelab::test
