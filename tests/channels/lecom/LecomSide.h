#pragma once
// A LECOM stack built from a parameter string, as the bench builds one, with
// the 32-byte record buffers the bench gives it.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "channels/lecom/ChnLecom.h"
#include "tests/support/StackFixture.h"

namespace wirelab {

struct LecomSide {
    explicit LecomSide(const std::string& params)
        : top(ChnCollection->CreateByName(params.starts_with("NAM=CHN") ? "CHN" : "LECOM")) {
        top->ChSetParam(params);
        EXPECT_EQ(top->ChResult(), 0) << params;
        top->ChReceiveBuffer(buffer, sizeof buffer);
        top->ChOpen();
        top->ChConnect();
        EXPECT_EQ(top->ChResult(), 0) << top->ChResultStr(top->ChResult());
    }

    tChnLecom& Lecom() const {
        TChnVirt* layer = top.get();
        while (dynamic_cast<tChnLecom*>(layer) == nullptr) layer = layer->Next();
        return *dynamic_cast<tChnLecom*>(layer);
    }

    void Send(const tLecomMsg& msg) {
        std::memcpy(send, &msg, sizeof msg);
        top->ChSend(send, 0);
        EXPECT_EQ(top->ChSendResult(), 0);
    }

    // The record of a telegram complete now, collected.
    std::optional<tLecomMsg> Receive() {
        if (top->ChReceiveReady() != 0) return std::nullopt;
        EXPECT_EQ(top->ChReceiveResult(), 0);
        tLecomMsg msg;
        std::memcpy(&msg, buffer, sizeof msg);
        std::uint16_t length = 1;
        top->ChReceive(length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(top->ChReceiveResult(), 0);
        return msg;
    }

    ChnPtr top;
    alignas(tLecomMsg) std::uint8_t buffer[32] = {};
    alignas(tLecomMsg) std::uint8_t send[32] = {};
};

}  // namespace wirelab
