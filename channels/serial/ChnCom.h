// The serial port channel: the bottom layer of a stack over a serial device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "channels/core/ChnVirt.h"
#include "channels/core/Timer.h"
#include "channels/serial/LineKeys.h"
#include "channels/serial/SerialPort.h"

namespace wirelab {

// Numbered parameters bpModemLines ... bpDCD and bpBreak (ChSetBinParam /
// ChGetBinParam with class COM): channels/serial/LineKeys.h. A break refused
// (not connected, a duration out of range, the driver) sets kGlobalError, one
// asked while another waits or is on kNotSendReady; ChSend during a break is
// refused with kNotSendReady in the send result.

// Result codes, class number of COM in the high byte:
//   kNotClose        open when not closed
//   kNotOpen         connect when not open (or already connected)
//   kNotConnect      send, receive or flush when not connected
//   kConnectError    the device could not be opened or configured; no port is
//                    held; ChErrorDetail names the device and the reason
//   kNextNotExists   numbered parameter of another class without a layer below
//   kParamStringError  a key or value refused; the old setting stays
//   kGlobalError     a failed platform call, a refused or short write, a
//                    transmit error, a message over 4000 bytes, an unknown number
//   0x01..0x1F       receive result: the line-error bits seen, reported once —
//                    kLineOverflow 0x01, kLineOverrun 0x02, kLineParity 0x04,
//                    kLineFraming 0x08, kLineBreak 0x10 (SerialPort.h)

// Keys: COM ADD IRQ BD BIT PAR STO LRB RS1 RS2 REC DTR RTS FLO, and DEV='path'
// naming any device (it takes the place of COM and ADD until one of them is
// given again). COM n opens /dev/ttyS<n-1>.
class tChnCom : public TChnVirt {
public:
    tChnCom();
    // Releases a port still held.
    ~tChnCom() override;

    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) override;
    std::uint32_t ChGetBinParam(std::uint16_t cls, std::uint16_t number) override;
    void ChOpen() override;
    // Forgets the device chosen and releases a port still held.
    void ChClose() override;
    // Opens the device exclusively and sets line and modem lines up.
    void ChConnect() override;
    void ChDisConnect() override;
    // The bytes are not copied: they must stay unchanged until ChSendReady is 0.
    void ChSend(const void* data, std::uint16_t length) override;
    // 0 idle; otherwise the send is waiting for RS1, the line or RS2.
    std::uint16_t ChSendReady() override;
    void ChSendFlush() override;
    std::uint16_t ChReceiveReady() override;
    // Bytes that do not fit the receive buffer stay for the next call.
    void ChReceive(std::uint16_t& length) override;
    std::uint8_t ChReceiveChar() override;
    void ChReceiveFlush() override;
    // What is read ahead first; a block smaller than the layer buffer reads ahead as
    // ChReceiveChar does, a larger one reads straight into data. Codes as ChReceiveChar's.
    std::uint16_t ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) override;
    // The device's descriptor while the port is open.
    void ChWaitFds(std::vector<tWaitFd>& fds) override;
    std::string ChResultStr(tChnResult code) override;
    void ChSendTick() override;
    std::string DevicePath() const override;
    // The port takes at most its queue at once.
    std::string SendLimit(std::span<const std::uint8_t> message) const override;
    std::size_t LongestSureSend() const override { return kPortQueueSize; }

    // The states of a send, in the send-ready word.
    enum class tSendState : std::uint16_t {
        Idle = 0,          // ready for the next message
        NotConnected = 1,  // no port
        Requested = 2,     // a message waits for its RS1 delay to start
        Rs1Delay = 3,      // waiting RS1 before the write
        Draining = 4,      // written; waiting for the output queue to empty
        Rs2Delay = 5,      // waiting RS2 after the line went quiet
        Break = 6,         // the line is held in a break (bpBreak)
    };

    enum class tRec : std::uint8_t { On, Off, Off2 };

private:
    bool NotConnected(void (TChnVirt::*report)(tChnResult));
    std::string DeviceName() const;
    bool SetUpPort();
    // Keeps the detail of a failed connect for ChErrorDetail; always false.
    bool ConnectFailed(std::string detail);
    void ReleasePort();
    void SetSendState(tSendState state);
    bool QueryStatus(void (TChnVirt::*report)(tChnResult));
    void ReceiveStatus();
    void SendStatus();
    std::size_t ReadInto(std::uint8_t* data, std::size_t capacity);
    bool ReadAhead();
    tChnResult ApplyKey(int index, tCmd& cmd);
    void SetAddress(std::uint16_t address);
    bool Dtr(bool on);
    bool Rts(bool on);
    void AskBreak(std::intptr_t ms);
    bool StartBreak();
    void EndBreak();

    std::uint8_t portNumber_ = 0;
    std::uint16_t baseAddress_;  // legacy; only chooses the port number and is shown
    std::uint8_t irq_ = 4;
    tLineKeys lineKeys_;
    std::int32_t rs1_ = 0;
    std::int32_t rs2_ = 0;
    tRec rec_ = tRec::On;
    tTimer timer_;
    std::atomic<std::uint32_t> sendBusy_{0};
    std::string device_;  // DEV; empty: the port number chooses
    std::unique_ptr<tSerialPort> port_;
    tQueueStatus status_;  // of the last status query
    std::uint32_t lineErrors_ = 0;
    std::uint32_t sendErrors_ = 0;
    std::size_t readPos_ = 0;
    std::size_t endPos_ = 0;
    tSendState sendState_ = tSendState::NotConnected;
    // The caller's bytes of a request not yet written.
    const std::uint8_t* pendingData_ = nullptr;
    std::uint16_t pendingLength_ = 0;
    // The break asked for, in ms; 0 none. It starts once the send is idle.
    std::int32_t breakMs_ = 0;
};

using TAddChnCom = TAddLayer<tChnCom>;

}  // namespace wirelab
