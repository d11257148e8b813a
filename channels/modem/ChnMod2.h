// The dial-up modem layer: initialises a Hayes modem with AT commands, dials
// (MASTER) or lets the modem answer a call (SLAVE), watches carrier detect,
// hangs up by DTR or by escape sequence, rebuilds a lost connection on its own,
// and passes the data of the layer above straight through once connected.
//
// Keys: MAS (MASTER or SLAVE), HWI HWH (ON or OFF), REP (0..255), SFC (N..., 0,
// CTS, 1, DSR or 2), I1S I2S I3S PNS PNN OKS ERS COS BUS NCS SHS HUS (texts, cut
// to 40 characters), DES DIL DIH DHL DHH DI1 DI2 DI3 DBU QAT QCA QD1 QD2 QD3 (ms).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/ChnVirt.h"
#include "channels/serial/ChnCom.h"

namespace wirelab {

// Numbered parameters of this layer (class MOD2) besides the modem lines,
// which carry the serial layer's numbers (bpModemLines .. bpDCD) here as well.
// set: start an AT job of this kind with the tAtCmdBuff that value points to
inline constexpr std::uint16_t kMod2AtSend = 513;  // send Cmd + CR, read nothing
inline constexpr std::uint16_t kMod2AtRead = 514;  // send nothing, read one answer line
inline constexpr std::uint16_t kMod2AtSendRead =
    515;  // send Cmd + CR, skip its echo, read the answer
inline constexpr std::uint16_t kMod2AtSendRaw = 516;    // send Cmd as it is, no CR, read nothing
inline constexpr std::uint16_t kMod2AtReadAgain = 517;  // as kMod2AtRead
// get
inline constexpr std::uint16_t bpMod2ConnState = 513;  // the connection state (tModemState)
inline constexpr std::uint16_t bpMod2AtStep = 514;  // one step of the job, then its step (8 = done)
inline constexpr std::uint16_t bpMod2AtResult = 515;  // the job's AT result, cleared by reading

class tChnMod2 : public TChnVirt {
public:
    // Result codes of this layer (low byte, class MOD2). 0x0C..0x18 are the AT
    // results 12..24, rendered for callers of bpMod2AtResult.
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
    // "Phone Number Absent": a MASTER without PNN
    static constexpr std::uint8_t kErrNoPhoneNumber = 0xA3;
    // "Dial Number Error": the dial failed twice on the line
    static constexpr std::uint8_t kErrDial = 0xA4;
    // "Not CD": no carrier after CONNECT, or data to send without carrier
    static constexpr std::uint8_t kErrNotCD = 0xA5;
    // "SW HangUp Error": the escape or the hang-up command failed
    static constexpr std::uint8_t kErrSwHangUp = 0xA6;
    // Shared codes used: kNotClose, kNotOpen, kNotConnect, kOpenError and
    // kCloseError (a layer below that never reaches the state asked for),
    // kNextNotExists, kParamStringError, kGlobalError.

    // Connection states (bpMod2ConnState). While opening the ready word is
    // OpeningBelow or ConnectingBelow and the state word 0, while connecting
    // the ready word is CycleStart, while disconnecting HangUpStart.
    enum class tModemState : std::uint16_t {
        Closed = 0,
        Open = 1,
        Connected = 2,
        OpeningBelow = 3,     // ChOpen: waiting for the layer below to open
        ConnectingBelow = 4,  // then for it to connect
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

    tChnMod2();
    ~tChnMod2() override;

    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) override;
    std::uint32_t ChGetBinParam(std::uint16_t cls, std::uint16_t number) override;
    // Opens and connects the layer below, on this tick or later ones (a
    // network port takes several); the modem is not touched. A layer below
    // that is not connected within 30 s gives kOpenError, and a failed open
    // closes it again.
    void ChOpen() override;
    // Closes the layer below without hanging up.
    void ChClose() override;
    void ChConnect() override;
    void ChDisConnect() override;
    std::uint16_t ChState() override;
    std::uint16_t ChReady() override;
    // The bytes are not copied: they must stay unchanged until ChSendReady is 0.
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
    // operations, so that AT commands run while this layer is only open. What
    // the layer below reports is copied into this layer's slots.
    virtual std::uint16_t ChHWReceiveReady();
    virtual std::uint8_t ChHWReceiveChar();
    virtual void ChHWReceiveFlush();
    virtual void ChHWSend(const std::uint8_t* data, std::uint16_t length);
    virtual std::uint16_t ChHWSendReady();
    virtual void ChHWSendFlush();
    virtual void ChHWSetLines(std::uint8_t mask);          // bit 0 DTR, bit 1 RTS
    virtual void ChHWSetLinesInverted(std::uint8_t mask);  // the same with mask XOR 0xFF
    virtual std::uint8_t ChHWModemStatus();                // kModemCTS .. kModemDCD

    // The AT engine: one job at a time, shared with the connection machine.
    void AtStart(const std::string& command, std::uint16_t kind, std::int32_t delayBefore,
                 std::int32_t delayAfter, std::int32_t timeOut);
    void AtStep();
    std::uint8_t AtState();   // one step, then the step (8 = done)
    std::int32_t AtResult();  // the job's AT result (tAtResult), cleared by reading

    tModemState ConnectionState() const;

private:
    struct tImpl;
    std::unique_ptr<tImpl> impl_;
};

using TAddChnMod2 = TAddLayer<tChnMod2>;

}  // namespace wirelab
