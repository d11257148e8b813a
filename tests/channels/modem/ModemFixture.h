// Stacks over a scripted Hayes modem: tChnMod2 over tChnCom over a fake port,
// optionally with a protocol layer on top, polled the way the bench polls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/modem/ChnMod2.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/HayesModem.h"
#include "tests/support/PacedLine.h"
#include "tests/support/PacedSuite.h"
#include "tests/support/PollUntil.h"
#include "tests/support/StackFixture.h"

namespace wirelab {

// The bench's default modem strings.
inline const std::string kBenchMaster =
    "NAM=MOD2 MAS=MASTER I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 DES=500 DIL=500 "
    "DIH=500 "
    "DHL=500 DHH=500 QD1=35000";
inline const std::string kBenchSlave =
    "NAM=MOD2 MAS=SLAVE  I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 DES=500 DIL=500 "
    "DIH=500 "
    "DHL=500 DHH=500 QD1=35000";

using tModemState = tChnMod2::tModemState;

inline void PrintTo(tModemState state, std::ostream* os) {
    *os << static_cast<int>(state);
}

// One end of a telephone line: fake port, modem on it, and the stack above.
class tModemEnd {
public:
    explicit tModemEnd(const std::string& device) : device_(device), port_(device), modem_(port_) {}
    ~tModemEnd() { Free(); }
    tModemEnd(const tModemEnd&) = delete;
    tModemEnd& operator=(const tModemEnd&) = delete;

    // above: parameter string of the layers above the modem ("" for none).
    void Build(const std::string& modemParams, const std::string& above = "") {
        std::string params = above.empty() ? modemParams : above + " " + modemParams;
        params += " NAM=COM DEV='" + device_ + "' BD=9600 LRB=1000";
        if (above.empty()) {
            top_.reset(new tChnMod2());
        } else {
            top_.reset(ChnCollection->CreateByName(above.substr(4, above.find(' ') - 4)));
        }
        top_->ChSetParam(params);
        EXPECT_EQ(top_->ChResult(), 0) << params;
        for (TChnVirt* layer = top_.get(); layer != nullptr; layer = layer->Next()) {
            if (auto* modem = dynamic_cast<tChnMod2*>(layer)) mod2_ = modem;
        }
        top_->ChReceiveBuffer(buffer_, sizeof buffer_);
    }
    void Free() {
        top_.reset();
        mod2_ = nullptr;
    }

    void Open() {
        top_->ChOpen();
        EXPECT_EQ(top_->ChResult(), 0);
        EXPECT_EQ(top_->ChState(), 1);
    }
    void OpenAndConnect() {
        Open();
        top_->ChConnect();
        Collect(results_, top_->ChResult());
    }

    // What the bench does on each 10 ms step: state, results, data.
    void Poll() {
        const std::uint16_t state = top_->ChState();
        Collect(results_, top_->ChResult());
        NoteState();
        if (state != 2 || !polling_data) return;
        top_->ChSendReady();
        Collect(sendResults_, top_->ChSendResult());
        if (top_->ChReceiveReady() == 0) {
            std::uint16_t length = 0;
            top_->ChReceive(length);
            received_.append(reinterpret_cast<const char*>(buffer_), length);
        }
        Collect(receiveResults_, top_->ChReceiveResult());
    }

    void Send(const std::string& data) {
        outgoing_ = data;
        top_->ChSend(outgoing_.data(), static_cast<std::uint16_t>(outgoing_.size()));
        Collect(sendResults_, top_->ChSendResult());
    }

    TChnVirt& Top() { return *top_; }
    tChnMod2& Mod2() { return *mod2_; }
    FakeSerialPort& Port() { return port_; }
    tHayesModem& Modem() { return modem_; }
    std::vector<tChnResult>& Results() { return results_; }
    std::vector<tChnResult>& SendResults() { return sendResults_; }
    std::vector<tChnResult>& ReceiveResults() { return receiveResults_; }
    const std::vector<tModemState>& States() const { return states_; }
    bool Visited(tModemState state) const {
        return std::find(states_.begin(), states_.end(), state) != states_.end();
    }
    std::string TakeReceived() { return std::exchange(received_, {}); }
    tModemState State() const { return mod2_->ConnectionState(); }

    bool polling_data = true;

private:
    static void Collect(std::vector<tChnResult>& list, tChnResult code) {
        if (code != 0) list.push_back(code);
    }
    void NoteState() {
        if (states_.empty() || states_.back() != State()) states_.push_back(State());
    }

    std::string device_;
    FakeSerialPort port_;
    tHayesModem modem_;
    std::unique_ptr<TChnVirt, ChnDeleter> top_;
    tChnMod2* mod2_ = nullptr;
    std::uint8_t buffer_[1000] = {};
    std::string outgoing_;
    std::string received_;
    std::vector<tChnResult> results_;
    std::vector<tChnResult> sendResults_;
    std::vector<tChnResult> receiveResults_;
    std::vector<tModemState> states_;
};

// Time moves only here: one stopwatch step, the modems, then the stacks
// polled five times as the bench's 10 ms loop would.
struct ModemFixture : RegistryFixture {
    void TearDown() override {
        for (tModemEnd* end : ends_) end->Free();
        RegistryFixture::TearDown();
    }

    void Use(tModemEnd& end) { ends_.push_back(&end); }

    void Step() {
        tTimer::TickAll();
        for (tModemEnd* end : ends_) end->Modem().Poll();
        for (int poll = 0; poll < 5; ++poll) {
            for (tModemEnd* end : ends_) end->Poll();
        }
    }
    void Run(std::int32_t ms) {
        for (std::int32_t t = 0; t < ms; t += tTimer::kStep) Step();
    }
    // Steps until the condition holds; false if it never did within ms.
    bool RunUntil(const std::function<bool()>& condition, std::int32_t ms = 120000) {
        return PollUntil(
            condition, [this] { Step(); }, tBound::Stopwatch(ms));
    }

    // Whether the end receives data, in one piece or several, within ms.
    bool Receives(tModemEnd& end, const std::string& data, std::int32_t ms = 5000) {
        std::string got;
        const bool received = RunUntil(
            [&] {
                got += end.TakeReceived();
                return got == data;
            },
            ms);
        EXPECT_EQ(got, data);
        return received;
    }

    // For Paced: every modem talks at the pace of the run.
    void UsePace(const tDevicePace& pace) {
        for (tModemEnd* end : ends_) end->Modem().Pace(pace.answers, pace.commands);
    }

    std::vector<tModemEnd*> ends_;
};

inline int Count(const std::vector<std::string>& commands, const std::string& command) {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

struct OneModem : ModemFixture {
    void SetUp() override {
        ModemFixture::SetUp();
        Use(a);
    }
    bool Connected() { return a.State() == tModemState::Connected; }

    tModemEnd a{"fake-modem-a"};
};

struct TwoModems : ModemFixture {
    void SetUp() override {
        ModemFixture::SetUp();
        Use(master);
        Use(slave);
        master.Modem().Join(slave.Modem());
    }

    tModemEnd master{"fake-modem-master"};
    tModemEnd slave{"fake-modem-slave"};
};

}  // namespace wirelab
