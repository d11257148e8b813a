// The dial-up modem layer: initialises a Hayes modem with AT commands, dials
// (MASTER) or lets the modem answer a call (SLAVE), watches carrier detect,
// hangs up by DTR or by escape sequence, rebuilds a lost connection on its own,
// and passes the data of the layer above straight through once connected.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "channels/AtCmdBuff.h"
#include "channels/ChnCom.h"
#include "channels/ChnVirt.h"
#include "channels/Timer.h"

namespace wirelab {

class tChnMod2 : public TChnVirt {
public:
    // Result numbers of this layer (low byte of a code of its class). The
    // numbers 0x0C..0x18 are AT results 12..24, rendered for callers of 515.
    static constexpr std::uint8_t kErrModemError = 0x0C;      // "Modem responds ERROR"
    static constexpr std::uint8_t kErrModemNoCarrier = 0x0D;  // "Modem responds NO CARRIER"
    static constexpr std::uint8_t kErrUnknownAnswer = 0x13;   // "Unknown Answer from Modem"
    static constexpr std::uint8_t kErrTooLongAnswer = 0x14;   // "Too Long Answer from Modem"
    static constexpr std::uint8_t kErrHwSend = 0x15;          // "HW Send Error"
    static constexpr std::uint8_t kErrHwReceive = 0x16;       // "HW Receive Error"
    static constexpr std::uint8_t kErrReceiveTimeOut = 0x17;  // "TimeOut while Receive"
    static constexpr std::uint8_t kErrSendTimeOut = 0x18;     // "TimeOut while Send"
    static constexpr std::uint8_t kErrInit1 = 0xA0;  // "Error in 1.Init AT Cmd": I1S failed twice
    static constexpr std::uint8_t kErrInit2 = 0xA1;  // "Error in 2.Init AT Cmd": I2S failed twice
    static constexpr std::uint8_t kErrInit3 = 0xA2;  // "Error in 3.Init AT Cmd": I3S failed twice
    static constexpr std::uint8_t kErrNoPhoneNumber =
        0xA3;  // "Phone Number Absent": MASTER without PNN
    static constexpr std::uint8_t kErrDial =
        0xA4;  // "Dial Number Error": dial failed twice on the line
    static constexpr std::uint8_t kErrNotCD =
        0xA5;  // "Not CD": no carrier after CONNECT or for data
    static constexpr std::uint8_t kErrSwHangUp = 0xA6;  // "SW HangUp Error": escape or ATH failed

    // Outcome of one AT job (AtResult, binary parameter 515).
    enum class tAtResult : std::int32_t {
        Ok = 0,               // answer begins with OKS, or the kind reads no answer
        Connect = 1,          // answer begins with COS
        Busy = 10,            // answer begins with BUS
        Error = 12,           // answer begins with ERS
        NoCarrier = 13,       // answer begins with NCS
        Unknown = 19,         // a line that matches none of the texts
        TooLong = 20,         // LF inside a line that no CR had ended
        HwSendError = 21,     // the layer below refused the send
        HwReceiveError = 22,  // the layer below reported a receive error
        ReceiveTimeOut = 23,  // no answer line within TimeOut
        SendTimeOut = 24,     // no flow-control line within TimeOut, or send not done within QAT
    };

    // Connection states (binary parameter 513).
    enum class tModemState : std::uint16_t {
        Closed = 0,
        Open = 1,
        Connected = 2,
        HwInitHigh = 7,
        HwInitLow = 8,
        HwInitHighAgain = 9,
        CycleStart = 10,
        FirstInit = 11,
        Init1Answer = 12,
        Init2Answer = 13,
        Init3Answer = 14,
        DialAnswer1 = 15,
        DialPause = 16,
        DialAnswer2 = 17,
        DialAnswer3 = 18,
        DialFailed = 19,
        CarrierWait = 20,
        HangUpStart = 30,
        HwHangUpLow = 31,
        HwHangUpHigh = 32,
        Escape = 33,
        EscapeOk = 34,
        HangUpAnswer = 35,
    };

    // Numbered parameters of this layer besides the modem lines, which carry
    // the serial layer's numbers (bpModemLines .. bpDCD) here as well.
    static constexpr std::uint16_t kBpConnState =
        513;                                          // get: connection state; set 513..517: AT job
    static constexpr std::uint16_t kBpAtState = 514;  // get: one AT step, then the step (8 = done)
    static constexpr std::uint16_t kBpAtResult = 515;  // get: AT result, then cleared

    tChnMod2();
    ~tChnMod2() override;

    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) override;
    std::uint32_t ChGetBinParam(std::uint16_t cls, std::uint16_t number) override;
    void ChOpen() override;
    void ChClose() override;
    void ChConnect() override;
    void ChDisConnect() override;
    std::uint16_t ChState() override;
    std::uint16_t ChReady() override;
    void ChSend(const void* data, std::uint16_t length) override;
    std::uint16_t ChSendReady() override;
    void ChSendFlush() override;
    std::uint16_t ChReceiveReady() override;
    void ChReceive(std::uint16_t& length) override;
    std::uint8_t ChReceiveChar() override;
    void ChReceiveFlush() override;
    std::string ChResultStr(tChnResult code) override;
    void ChTick() override;
    void ChSendTick() override;
    void ChReceiveTick() override;

    // The layer below, reached without the connected check of the public
    // operations, so that AT commands run while this layer is only open.
    virtual std::uint16_t ChHWReceiveReady();
    virtual std::uint8_t ChHWReceiveChar();
    virtual void ChHWReceiveFlush();
    virtual void ChHWSend(const std::uint8_t* data, std::uint16_t length);
    virtual std::uint16_t ChHWSendReady();
    virtual void ChHWSendFlush();
    virtual void ChHWSetLines(std::uint8_t mask);
    virtual void ChHWSetLinesInverted(std::uint8_t mask);
    virtual std::uint8_t ChHWModemStatus();

    // The AT engine: one job at a time in the layer's own tAtCmdBuff.
    void AtStart(const std::string& command, std::uint16_t kind, std::int32_t delayBefore,
                 std::int32_t delayAfter, std::int32_t timeOut);
    void AtStep();
    std::uint8_t AtState();
    std::int32_t AtResult();

    tModemState ConnectionState() const { return connState_; }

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

private:
    enum class tFlowLine : std::uint8_t { None = 0, CTS = 1, DSR = 2 };
    // The send-ready and receive-ready words of the data path.
    enum class tSendWord : std::uint16_t { Idle = 0, Waiting = 3, Sending = 4 };
    enum class tReceiveWord : std::uint16_t { Idle = 0, Normal = 1, Blocked = 4 };

    // parameters
    tChnResult SetWordKey(int index, tCmd& cmd);
    bool SetFlowLine(const std::string& word);
    void RenderFlags(std::string& text) const;
    void RenderTexts(std::string& text) const;
    void RenderTimings(std::string& text) const;
    void StartCallerJob(std::uint16_t kind, std::intptr_t value);

    // the layer below
    bool LowerMissing(void (TChnVirt::*report)(tChnResult));
    bool LowerClosed(void (TChnVirt::*report)(tChnResult));
    bool LowerFailed();
    bool WaitLower(std::uint16_t wanted, std::uint8_t boundError);
    bool CarrierOn() { return (ChHWModemStatus() & kModemDCD) != 0; }
    bool DataOpen() const {
        return ready_ == 2 && receiveReady_ != static_cast<std::uint16_t>(tReceiveWord::Blocked);
    }
    bool SlotsHoldError();
    void ClearSlots();

    // AT engine
    bool AtAdvance();
    bool AtWaited(std::int32_t ms) const;
    bool AtFlowControl();
    bool AtSendCommand();
    bool AtReadAnswer();
    bool AtEvaluate();
    void AtFinish(tAtResult result);
    void DropCallAnswer();

    // connection machine
    bool ConnectStep();
    bool GoTo(tModemState next);
    bool Waited(tTiming timing) const { return timer_.Elapsed(timing_[timing]); }
    bool JobDone();
    tAtResult TakeAtResult();
    std::int32_t RetryDelay(tTiming pause) const;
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
    bool RetryOrFail(void (tChnMod2::*restart)(std::int32_t), tModemState retryState);
    bool HangUpFailed();
    bool FinishHangUp();

    // data path
    bool SendStep();
    bool HandOverPending();
    bool SendFinishedOrRequeued();
    bool ReceiveCarrierGone();
    void DropPendingSend();

    bool master_ = false;
    std::atomic<std::uint32_t> tickBusy_{0};
    std::atomic<std::uint32_t> sendTickBusy_{0};
    std::atomic<std::uint32_t> receiveTickBusy_{0};
    bool carrierLost_ = false;
    bool carrierSeen_ = false;
    tAtCmdBuff job_;
    bool hwInit_ = true;
    bool hwHangUp_ = true;
    std::array<std::int32_t, kTimingCount> timing_{};
    std::array<std::string, kTextCount> text_{};
    std::uint8_t repeat_ = 3;
    std::uint8_t dialsLeft_ = 0;
    std::uint8_t attempts_ = 0;
    std::uint8_t hangUpFailures_ = 0;  // failed rounds of the hang-up now running
    tFlowLine flowLine_ = tFlowLine::None;
    tModemState connState_ = tModemState::Closed;
    tModemState afterHangUp_ = tModemState::Closed;
    const std::uint8_t* pendingData_ = nullptr;
    std::uint16_t pendingLength_ = 0;
    tAtResult atResult_ = tAtResult::Ok;
    tAtStep atStep_ = tAtStep::Start;
    tTimer timer_;
    bool carrier_ = false;
};

using TAddChnMod2 = TAddLayer<tChnMod2>;

}  // namespace wirelab
