#pragma once
// A tChnCom over a fake port, with the registry in place.

#include <gtest/gtest.h>

#include <string>

#include "channels/serial/ChnCom.h"
#include "tests/support/Codes.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/StackFixture.h"

namespace wirelab {

inline std::uint16_t SendState(tChnCom::tSendState state) {
    return static_cast<std::uint16_t>(state);
}

struct ComFixture : RegistryFixture {
    FakeSerialPort port{"fake-com"};
    std::unique_ptr<tChnCom, ChnDeleter> com;

    void SetUp() override {
        RegistryFixture::SetUp();
        com = MakeLayer<tChnCom>();
    }

    void TearDown() override {
        com.reset();
        RegistryFixture::TearDown();
    }

    std::string Render() {
        std::string text;
        com->ChGetParam("", text);
        return text;
    }

    // Opens and connects over the fake with the extra keys given.
    void Connect(const std::string& keys = "") {
        com->ChSetParam("NAM=COM DEV='fake-com' " + keys);
        ASSERT_EQ(com->ChResult(), 0);
        com->ChOpen();
        com->ChConnect();
        ASSERT_EQ(com->ChResult(), 0);
        ASSERT_EQ(com->ChState(), kStateConnected);
    }
};

}  // namespace wirelab
