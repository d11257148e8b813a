// Framed-packet stacks over the simulated line: side A is node 1 talking to
// node 2, side B the other way round.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channels/prt/ChnPrt.h"
#include "tests/support/SimLine.h"

namespace wirelab::test {

using Bytes = std::vector<std::uint8_t>;

struct PrtSide {
    PrtSide(const std::string& params, std::uint16_t bufferSize) : buffer(bufferSize) {
        prt->ChSetParam(params);
        EXPECT_EQ(prt->ChResult(), 0) << params;
        prt->ChReceiveBuffer(buffer.data(), bufferSize);
    }

    void Connect() {
        prt->ChOpen();
        prt->ChConnect();
        EXPECT_EQ(prt->ChResult(), 0);
        EXPECT_EQ(prt->ChState(), kStateConnected);
    }

    void Send(const Bytes& message) {
        prt->ChSend(message.data(), static_cast<std::uint16_t>(message.size()));
    }

    // The message of a frame that is complete now, collected; receive codes
    // stay in the slot for the test to read.
    std::optional<Bytes> Receive() {
        if (prt->ChReceiveReady() != 0) return std::nullopt;
        std::uint16_t length = 0;
        prt->ChReceive(length);
        return Bytes(buffer.begin(), buffer.begin() + length);
    }

    std::unique_ptr<tChnPrt, ChnDeleter> prt{new tChnPrt};
    Bytes buffer;
};

struct PrtPair {
    explicit PrtPair(std::uint16_t bufferSize = 1000, std::uint16_t lineSize = 1000)
        : line(lineSize),
          a("NAM=PRT NOD=1 DNO=2 LSB=1000 | " + line.Params('A'), bufferSize),
          b("NAM=PRT NOD=2 DNO=1 LSB=1000 | " + line.Params('B'), bufferSize) {
        a.Connect();
        b.Connect();
    }

    // Bytes as if side A had sent them.
    void Wire(const Bytes& bytes) {
        for (std::uint8_t byte : bytes) line.toB.Put(byte);
    }

    Bytes WaitingForB() {
        Bytes bytes;
        while (line.toB.DataCount() > 0) bytes.push_back(line.toB.Get());
        return bytes;
    }

    SimLine line;
    PrtSide a;
    PrtSide b;
};

}  // namespace wirelab::test
