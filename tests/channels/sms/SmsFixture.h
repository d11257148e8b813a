// The SMS layer over tChnCom on a fake port with the scripted phone behind
// it, driven as the bench drives it, one timer step per round; Paced runs a
// suite with the phone at each pace of the table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "tests/support/Codes.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PacedLine.h"
#include "tests/support/PacedSuite.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ScriptedPhone.h"
#include "tests/support/StackFixture.h"

namespace wirelab {

// Short waits, so that a test runs in a few hundred timer steps.
inline constexpr const char* kFastKeys =
    "DI1=0 DI2=0 DI3=0 DBP=0 DAP=110 DBM=0 QCA=165 QAS=165 QSS=220";

// The service-centre part of SCN 5550100: 5 octets, international, semi-octets.
inline const std::string kScPart = "0591550501F0";

// A delivery report of message 5 to 46708251358, which the layer cannot take
// as a message.
inline const std::string kStatusReport =
    "06"                // SMS-STATUS-REPORT
    "05"                // message reference
    "0B916407281553F8"  // recipient 46708251358, international
    "20805121030080"    // service-centre time stamp
    "20805121031080"    // discharge time
    "00";               // status: delivered

// An SMS-DELIVER from 5550100 stamped 2002-08-15 12:30:00 with the given text.
inline std::string Deliver(const std::string& text) {
    char length[3];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(text.size()));
    return "04"              // SMS-DELIVER
           "0781550501F0"    // from 5550100
           "0000"            // PID, DCS
           "20805121030080"  // time stamp
           + std::string(length) + PackSeptets(text);
}

struct SmsFixture : RegistryFixture {
    FakeSerialPort port{"fake-phone"};
    ScriptedPhone phone{port};
    std::unique_ptr<tChnSMS, ChnDeleter> sms;
    tSmsMsg inbox{};
    std::vector<tChnResult> results, sendResults, receiveResults;

    void SetUp() override {
        RegistryFixture::SetUp();
        sms = MakeLayer<tChnSMS>();
        sms->ChReceiveBuffer(&inbox, sizeof inbox);
    }

    void TearDown() override {
        sms.reset();
        RegistryFixture::TearDown();
    }

    void Build(const std::string& keys = "") {
        sms->ChSetParam("NAM=SMS SCN='5550100' " + std::string(kFastKeys) + " " + keys +
                        " | NAM=COM DEV='fake-phone'");
        ASSERT_EQ(sms->ChResult(), 0);
    }

    void Collect() {
        for (auto [slot, take] : {std::pair{&results, &TChnVirt::ChResult},
                                  std::pair{&sendResults, &TChnVirt::ChSendResult},
                                  std::pair{&receiveResults, &TChnVirt::ChReceiveResult}}) {
            if (const tChnResult code = (sms.get()->*take)(); code != 0) slot->push_back(code);
        }
    }

    // Drives the stack as the bench does, one timer step per round, until
    // done() holds; false if it never does. The codes raised are collected
    // after every call into the layer, done() included.
    bool Run(const std::function<bool()>& done, int steps = 600, bool poll = true) {
        return PollUntil(
            [&] {
                const bool finished = done();
                Collect();
                return finished;
            },
            [&] {
                sms->ChState();
                sms->ChSendReady();
                if (poll) sms->ChReceiveReady();
                Collect();
                tTimer::TickAll();
                phone.Poll();
            },
            tBound::Steps(steps));
    }

    // For Paced: the phone talks at the pace of the run.
    void UsePace(const tDevicePace& pace) { phone.Pace(pace.answers, pace.commands); }

    void Steps(int steps, bool poll = true) {
        Run([] { return false; }, steps, poll);
    }

    void Open() {
        sms->ChOpen();
        ASSERT_TRUE(Run([&] { return sms->ChReady() == 1; }));
    }

    void Connect(const std::string& keys = "") {
        Build(keys);
        Open();
        sms->ChConnect();
        ASSERT_TRUE(Run([&] { return sms->ChReady() == 2; }, 600, false));
        phone.commands.clear();
    }

    std::string Render(const std::string& selector) {
        std::string text;
        sms->ChGetParam(selector, text);
        return text;
    }

    // Collects the messages the layer delivers until count have come.
    std::vector<std::string> Receive(std::size_t count) {
        std::vector<std::string> texts;
        Run([&] {
            if (sms->ChReceiveReady() == 0) {
                std::uint16_t length = 0;
                sms->ChReceive(length);
                EXPECT_EQ(length, inbox.Text.View().size() + 32);
                texts.emplace_back(inbox.Text.View());
            }
            return texts.size() >= count;
        });
        return texts;
    }
};

}  // namespace wirelab
