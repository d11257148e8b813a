// Short messages through a GSM phone or GSM modem below: the layer prepares the
// phone with AT commands (init strings, identity, SIM PIN, service centre,
// message format), sends one tSmsMsg per ChSend as a PDU, and polls the
// phone's memories for received messages, which it reads, decodes into the
// receive buffer and then deletes from the phone.
//
// Keys: PIN PUK SCN (digits), TXT RRM (ON or OFF), SFC (N..., CTS or DSR),
// I1S I2S I3S OKS ERS SHS (texts), DES DI1 DI2 DI3 DBP DAP DBM QAT QCA QAS QSS
// (ms). PIN and PUK are never rendered by ChGetParam nor put into any result
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "channels/AtCmdBuff.h"
#include "channels/ChnVirt.h"

namespace wirelab {

// Numbered parameters of this layer (class SMS). A caller's AT job runs only
// while the layer is closed or open; connected, the machines use the job.
// set: start an AT job of this kind with the tAtCmdBuff that value points to
inline constexpr std::uint16_t kSmsAtSend = 16;  // send Cmd + CR, read nothing
inline constexpr std::uint16_t kSmsAtRead = 17;  // send nothing, read one answer line
inline constexpr std::uint16_t kSmsAtSendRead =
    18;  // send Cmd + CR, skip its echo, read the answer
inline constexpr std::uint16_t kSmsAtSendRaw =
    19;  // drop what waits, send Cmd as it is, read nothing
inline constexpr std::uint16_t kSmsAtReadAgain = 20;  // as kSmsAtRead
// get
inline constexpr std::uint16_t bpSmsAtStep = 21;    // one step of the job, then its step (8 = done)
inline constexpr std::uint16_t bpSmsAtResult = 22;  // the job's AT result, cleared by reading

class tChnSMS : public TChnVirt {
public:
    // Result codes of this layer (low byte, class SMS); their texts are the base
    // layer's:
    static constexpr std::uint8_t kPinRefused = 0x20;  // the phone refused the PIN or PUK (no text)
    // Shared codes used: kNotReceiveReady (ChReceive without a message),
    // kNotSendReady (ChSend while a send runs), kNotClose, kNotOpen, kNotConnect,
    // kConnectError (a connect sequence that failed on the line), kNextNotExists,
    // kParamStringError, kGlobalError (a failed send, a missing or too small
    // receive buffer, a failed poll step, a message that cannot be decoded, a
    // caller's AT job while the machines use the job).

    tChnSMS();
    ~tChnSMS() override;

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
    // data is one tSmsMsg; a length of 0 means a whole record, any other
    // length below its size is refused.
    void ChSend(const void* data, std::uint16_t length) override;
    std::uint16_t ChSendReady() override;
    void ChSendFlush() override;
    // 0 when a decoded tSmsMsg is in the receive buffer.
    std::uint16_t ChReceiveReady() override;
    // length: characters of the message text + 32.
    void ChReceive(std::uint16_t& length) override;
    void ChReceiveFlush() override;
    void ChTick() override;
    void ChSendTick() override;
    void ChReceiveTick() override;

    // The phone's manufacturer and model as it reported them.
    std::string PhoneIdentity() const;
    // What the poll's last "Global Error" in the receive result was about: the
    // memory and index of a stored message that cannot be decoded; empty
    // before any.
    std::string ReceiveErrorDetail() const;

private:
    struct tImpl;
    std::unique_ptr<tImpl> impl_;
};

using TAddChnSMS = TAddLayer<tChnSMS>;

}  // namespace wirelab
