// The SMS layer over the network port: a scripted phone behind a scripted
// COM-PORT server, as a GSM modem behind a terminal server.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "channels/core/Timer.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ScriptedPhone.h"

namespace wirelab {
namespace {

// Short waits, so that the test runs in a few hundred timer steps.
constexpr const char* kFastKeys = "DI1=0 DI2=0 DI3=0 DBP=0 DAP=110 DBM=0 QCA=165 QAS=165 QSS=220";

struct NetSms : NetPeerFixture {
    FakeSerialPort port{"fake-phone"};
    ScriptedPhone phone{port};
    std::unique_ptr<tSerialPort> device;
    std::unique_ptr<tChnSMS, ChnDeleter> sms;

    void SetUp() override {
        NetPeerFixture::SetUp();
        tPortStatus status = tPortStatus::Failed;
        device = OpenSerialPort("fake-phone", status);
        ASSERT_NE(device, nullptr);
        sms = MakeLayer<tChnSMS>();
        sms->ChSetParam("NAM=SMS SCN='5550100' " + std::string(kFastKeys) + " | " +
                        NetKeys(peer.tcp.Port()) + " LRB=1000");
        ASSERT_EQ(sms->ChResult(), 0);
    }
    void TearDown() override {
        sms.reset();
        device.reset();
        NetPeerFixture::TearDown();
    }

    // The server hands the client's data to the phone and the phone's answers back.
    void Bridge() {
        peer.Serve();
        if (!peer.data.empty()) {
            std::size_t written = 0;
            device->Write(peer.data.data(), peer.data.size(), written);
            peer.data.clear();
        }
        std::array<std::uint8_t, 512> answer{};
        std::size_t got = 0;
        device->Read(answer.data(), answer.size(), got);
        if (got > 0) peer.SendData(test::Bytes(answer.begin(), answer.begin() + got));
    }

    // Steps as the bench does, one timer step per round, until done holds.
    bool Run(const std::function<bool()>& done, int steps = 600) {
        return PollUntil(
            [&] {
                // Each round gives the loopback a moment to carry both ways.
                for (int carry = 0; carry < 20; ++carry) {
                    Bridge();
                    sms->ChState();
                    sms->ChSendReady();
                }
                return done();
            },
            [] { tTimer::TickAll(); }, tBound::Steps(steps));
    }
};

TEST_F(NetSms, ConnectsToThePhoneAndSendsAMessage) {
    sms->ChOpen();
    ASSERT_TRUE(Run([&] { return sms->ChReady() == 1; }));
    EXPECT_EQ(sms->ChResult(), 0);
    sms->ChConnect();
    ASSERT_TRUE(Run([&] { return sms->ChReady() == 2; }));
    EXPECT_EQ(sms->ChResult(), 0);
    EXPECT_GE(phone.Count("AT+CGMI"), 1);

    tSmsMsg msg{};
    msg.FirstOctet = kSmsSubmit | kVpfRelative;
    msg.AddrType = 0x91;
    msg.Address.Assign("46708251358");
    msg.VPFormat = kRelativeValidity;
    msg.VPDays = 4;
    msg.Text.Assign("hellohello");
    sms->ChSend(&msg, sizeof msg);
    ASSERT_TRUE(Run([&] { return sms->ChSendReady() == 0; }));
    EXPECT_EQ(sms->ChSendResult(), 0);
    ASSERT_EQ(phone.pdus.size(), 1u);
    // The service centre 5550100, then hellohello to 46708251358, valid 4 days.
    EXPECT_EQ(phone.pdus[0], "0591550501F011000B916407281553F80000AA0AE8329BFD4697D9EC37");
}

}  // namespace
}  // namespace wirelab
