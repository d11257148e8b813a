// The modem layer's private state, shared by its files: ChnMod2.cpp (keys,
// rendering, numbered parameters, the layer below, opening and closing, the
// data path), ChnMod2At.cpp (its use of the AT engine) and ChnMod2Dial.cpp (the
// connection machine). Nothing outside the layer includes it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "channels/at/AtEngine.h"
#include "channels/core/Timer.h"
#include "channels/modem/ChnMod2.h"
#include "channels/serial/ChnCom.h"

namespace wirelab {

namespace mod2 {

using tModemState = tChnMod2::tModemState;

// --- settings ------------------------------------------------------------------

// Text and timing parameters, in key order.
enum tText : std::uint8_t {
    I1S,
    I2S,
    I3S,
    PNS,
    PNN,
    OKS,
    ERS,
    COS,
    BUS,
    NCS,
    SHS,
    HUS,
    kTextCount
};
enum tTiming : std::uint8_t {
    DES,
    DIL,
    DIH,
    DHL,
    DHH,
    DI1,
    DI2,
    DI3,
    DBU,
    QAT,
    QCA,
    QD1,
    QD2,
    QD3,
    kTimingCount
};

// --- AT engine -----------------------------------------------------------------

// The kinds of job (number, sends, CR, flushes receive, reads, skips echo).
inline constexpr tAtKind kKinds[] = {
    {kMod2AtSend, true, true, true, false, false},
    {kMod2AtRead, false, false, false, true, false},
    {kMod2AtSendRead, true, true, true, true, true},
    {kMod2AtSendRaw, true, false, false, false, false},
    {kMod2AtReadAgain, false, false, false, true, false},
};

// --- the words of the machines ---------------------------------------------------

// The send-ready and receive-ready words of the data path.
enum class tSendWord : std::uint16_t { Idle = 0, Waiting = 3, Sending = 4 };
enum class tReceiveWord : std::uint16_t { Idle = 0, Normal = 1, Blocked = 4 };

// The ready word while connecting and while disconnecting.
constexpr std::uint16_t kReadyConnecting = Word(tModemState::CycleStart);
constexpr std::uint16_t kReadyDisconnecting = Word(tModemState::HangUpStart);

}  // namespace mod2

struct tChnMod2::tImpl {
    explicit tImpl(tChnMod2& layer);

    // The serial layer as the AT engine reaches it: through the nine lower-layer
    // operations, which keep what it reports in this layer's slots.
    struct tLine final : tAtLine {
        explicit tLine(tChnMod2& layer) : layer(layer) {}
        // A refused flush stays in this layer's send slot, where the check after
        // the send finds it; without a send the connection machine sees it there.
        bool SendFlush() override {
            layer.ChHWSendFlush();
            return true;
        }
        bool Send(const std::uint8_t* data, std::uint16_t length) override {
            layer.ChHWSend(data, length);
            return layer.ChSendResult() == 0;
        }
        bool SendDone() override { return layer.ChHWSendReady() == 0; }
        // A refused flush stays in this layer's receive slot, where the check of
        // the first byte read finds it; without one the connection machine sees it.
        bool ReceiveFlush() override {
            layer.ChHWReceiveFlush();
            return true;
        }
        bool ByteWaiting() override { return layer.ChHWReceiveReady() == 0; }
        bool ReceiveByte(std::uint8_t& byte) override {
            byte = layer.ChHWReceiveChar();
            return layer.ChReceiveResult() == 0;
        }
        bool LineOn(tFlowLine line) override {
            const std::uint8_t bit = line == tFlowLine::CTS ? kModemCTS : kModemDSR;
            return (layer.ChHWModemStatus() & bit) != 0;
        }

        tChnMod2& layer;
    };

    tChnMod2& self;
    bool master = false;
    std::atomic<std::uint32_t> tickBusy{0}, sendTickBusy{0}, receiveTickBusy{0};
    bool carrierLost = false;
    bool carrierSeen = false;
    // Once a call is made or taken, the modem's lines about it are dropped
    // as they still arrive; no data is delivered meanwhile.
    bool droppingCallAnswer = false;
    std::string callAnswer;  // the line of it arriving
    int callLines = 0;       // lines of it so far
    tTimer callWatch;        // since its last byte
    bool hwInit = true;
    bool hwHangUp = true;
    std::array<std::int32_t, mod2::kTimingCount> timing;
    std::array<std::string, mod2::kTextCount> text;
    std::uint8_t repeat = 3;
    std::uint8_t dialsLeft = 0;
    std::uint8_t attempts = 0;
    std::uint8_t hangUpFailures = 0;  // failed rounds of the hang-up now running
    tFlowLine flowLine = tFlowLine::None;
    tModemState connState = tModemState::Closed;
    tModemState afterHangUp = tModemState::Closed;
    const std::uint8_t* pendingData = nullptr;
    std::uint16_t pendingLength = 0;
    bool carrier = false;

    // The stopwatch of the connection machine, which the AT engine restarts too.
    tTimer timer;
    tTimer openWatch;  // since ChOpen, for the bound on the layer below
    tLine below{self};
    const std::array<tAtAnswer, 5> answers{{{&text[mod2::OKS], tAtResult::Ok},
                                            {&text[mod2::COS], tAtResult::Connect},
                                            {&text[mod2::BUS], tAtResult::Busy},
                                            {&text[mod2::NCS], tAtResult::NoCarrier},
                                            {&text[mod2::ERS], tAtResult::Error}}};
    tAtEngine at{below, timer, {mod2::kKinds, answers, flowLine, timing[mod2::QAT]}};

    // --- parameters (ChnMod2.cpp) -------------------------------------------

    tChnResult SetWordKey(int index, tCmd& cmd);
    bool SetFlowLine(const std::string& word);
    void RenderFlags(std::string& out) const;
    void RenderTexts(std::string& out) const;
    void RenderTimings(std::string& out) const;
    void StartCallerJob(std::uint16_t kind, std::intptr_t value);

    // --- the layer below (ChnMod2.cpp) --------------------------------------

    bool LowerMissing(void (TChnVirt::*report)(tChnResult));
    bool LowerClosed(void (TChnVirt::*report)(tChnResult));
    bool LowerFailed();
    bool WaitLower(std::uint16_t wanted, std::uint8_t boundError);
    bool OpeningBelow() const;
    void SetOpening(tModemState step);
    bool OpenStep();
    bool FailOpen();
    bool CarrierOn() { return (self.ChHWModemStatus() & kModemDCD) != 0; }
    bool DataOpen() const {
        return self.ready_ == kStateConnected &&
               self.receiveReady_ != Word(mod2::tReceiveWord::Blocked);
    }
    bool SlotsHoldError();
    void ClearSlots();

    // --- data path (ChnMod2.cpp) --------------------------------------------

    bool SendStep();
    bool HandOverPending();
    bool SendFinishedOrRequeued();
    void DropPendingSend();
    bool ReceiveCarrierGone();

    // --- what the modem says besides the AT jobs (ChnMod2At.cpp) -------------

    bool DropCallAnswer();
    void DropRestOfConnectLine();
    void StartDroppingCallAnswer();

    // --- connection machine (ChnMod2Dial.cpp) -------------------------------

    bool ConnectStep();
    bool GoTo(tModemState next);
    bool Waited(mod2::tTiming t) const { return timer.Elapsed(timing[t]); }
    bool JobDone();
    std::int32_t RetryDelay(mod2::tTiming pause) const;
    bool StartCycle();
    void StartInit(int index);
    void RunInit(int index, std::int32_t delayBefore = 0);
    bool InitAnswered(int index);
    bool ListenForCall();
    void EnterConnected();
    bool StartDialling();
    void StartDial(std::int32_t delayBefore = 0);
    bool DialAnswered();
    bool WaitForAnotherAnswer();
    bool DialFailed();
    bool CarrierAfterConnect();
    bool CarrierGoneWhileConnected();
    bool StartHangUp();
    void StartEscape(std::int32_t delayBefore);
    void StartHangUpCommand(std::int32_t delayBefore);
    bool EscapeDone();
    bool EscapeOkDone();
    bool HangUpAnswered();
    bool RetryOrFail(void (tImpl::*restart)(std::int32_t), tModemState retryState);
    bool HangUpFailed();
    bool FinishHangUp();
};

}  // namespace wirelab
