// Short messages through a GSM phone or GSM modem below: the layer prepares the
// phone with AT commands (init strings, identity, SIM PIN, service centre,
// message format), sends each message given to ChSend as PDUs, and polls the
// phone's memories for received messages, which it reads, decodes into the
// receive buffer and then deletes from the phone.
//
// With LNG=OFF (the default) a message is one tSmsMsg: up to 160 characters of
// 7-bit codes, one PDU. With LNG=ON it is a tSmsTextHead and UTF-8 text of any
// length: sent as one PDU or as the parts of a concatenated set, in the GSM
// 7-bit alphabet or UCS2; received parts are joined into one message, and a
// set whose missing parts do not come within QLP is delivered as it is.
//
// Keys: PIN PUK SCN (digits), TXT RRM LNG (ON or OFF), SFC (N..., CTS or DSR),
// I1S I2S I3S OKS ERS SHS (texts), DES DI1 DI2 DI3 DBP DAP DBM QAT QCA QAS QSS
// QLP (ms). LNG=ON and QLP are rendered, in the first group, only with LNG=ON.
// PIN and PUK are never rendered by ChGetParam nor put into any result text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/ChnVirt.h"
#include "channels/sms/SmsCodec.h"
#include "channels/sms/SmsError.h"

namespace wirelab {

// --- a message with LNG=ON -------------------------------------------------------

// What a received record holds (tSmsTextHead::Kind).
enum class tSmsRecordKind : std::uint8_t {
    Message = 0,      // a message, whole or with its missing parts listed
    Undecodable = 1,  // a stored PDU that could not be read; the text is the PDU itself
};

inline constexpr std::size_t kSmsMaxAddressText = 44;  // 20 digits, or a name of 11 characters

// The head of a record; TextLength bytes of text follow it at once: UTF-8, or
// the octets of 8-bit data. The enums are those of channels/sms/SmsPdu.h.
struct tSmsTextHead {
    std::uint8_t Kind;      // tSmsRecordKind; 0 when sending
    std::uint8_t Status;    // received: the phone's status of the last part read (0 unread, 1 read)
    std::uint8_t Type;      // tSmsPduType: Deliver, or Submit for a sent message kept on the phone
    std::uint8_t AddrType;  // 0x91 international, 0x81 unknown, 0xD0 name; sending: 0 = by Address
    tSmsString<kSmsMaxAddressText> Address;  // as a person writes it: "+4917...", "5550100", "BANK"
    std::uint8_t Coding;    // tSmsCoding; sending: Auto picks Gsm7 if it holds the text, else Ucs2
    std::uint8_t Class;     // tSmsClass: None, Flash (class 0), Phone, Sim, Terminal
    std::uint8_t PID;       // protocol identifier
    std::uint8_t VPFormat;  // kTimeStamp, kRelativeValidity or kNoValidity, as in tSmsMsg
    std::uint16_t VPMinutes;     // relative validity, minutes part
    std::uint16_t VPDays;        // relative validity, days part
    double TimeStamp;            // received: the service centre's time; sent: the validity's end
    std::int8_t TimeZone;        // quarters of an hour
    std::uint8_t WideReference;  // 1: the set has a 16-bit reference; sending: give it one
    std::uint8_t OwnReference;   // sending: 1 takes Reference as it is, 0 the layer's next one
    std::uint16_t Reference;     // the set's reference
    std::uint8_t Parts;          // parts of the set; 1 for a message alone
    std::uint8_t MissingCount;   // received: parts that never came
    std::uint8_t Missing[32];    // received: bit (n-1) % 8 of byte (n-1) / 8 set: part n missing
    std::uint8_t Fault;          // tSmsFault: why a PDU was undecodable, or one mended in the text
    std::uint16_t FaultIndex;    // where, as tSmsError::Index
    std::uint8_t Truncated;      // received: 1 when the text was cut, at a character, to fit
    std::uint16_t TextLength;    // bytes of text after the head
};
static_assert(std::is_trivially_copyable_v<tSmsTextHead>);

// The most text a record holds: a record travels with a 16-bit length.
inline constexpr std::size_t kSmsMaxRecordText = 65535 - sizeof(tSmsTextHead);

// The record of a head and its text, TextLength set; empty for a text longer
// than kSmsMaxRecordText.
std::vector<std::uint8_t> SmsTextRecord(const tSmsTextHead& head, std::string_view text);
// Head and text of a record of length bytes; false when it is shorter than
// the head or than the head's TextLength says.
bool ReadSmsTextRecord(const void* data, std::size_t length, tSmsTextHead& head, std::string& text);
// Whether the record lists part (1..255) as missing.
bool SmsPartMissing(const tSmsTextHead& head, unsigned part);
// The PDUs the layer sends for a head and text, the set given reference (of
// 8 bits unless WideReference); fails as EncodeSms does (BadUtf8,
// NotInGsmAlphabet, TooManyParts, BadAddress, BadTimeStamp), with TextTooLong
// for a text no record holds and NoAddress for AddrType 0 with no number
// ("", "+"). Coding and Class must be values of their enums.
tSmsError EncodeSmsRecord(const tSmsTextHead& head, std::string_view text, std::uint16_t reference,
                          std::vector<std::string>& pdus);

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
// set (value unused): with LNG=ON every set still waiting for parts is
// delivered now as it is, for the end of a listing
inline constexpr std::uint16_t bpSmsFlushParts = 23;
// get: with LNG=ON the messages not delivered yet: those ready and the sets
// waiting for parts
inline constexpr std::uint16_t bpSmsUndelivered = 24;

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
    // LNG=OFF: data is one tSmsMsg; a length of 0 means a whole record, any
    // other length below its size is refused. LNG=ON: a tSmsTextHead and its
    // text, length at least both; a text the coding cannot carry, a bad
    // address or more than 255 parts are refused with kGlobalError and
    // SendErrorDetail. The parts go out one AT+CMGS each; ChSendReady is 0
    // once the last is confirmed, and a part that fails ends the send.
    void ChSend(const void* data, std::uint16_t length) override;
    std::uint16_t ChSendReady() override;
    void ChSendFlush() override;
    // 0 when a decoded message is in the receive buffer.
    std::uint16_t ChReceiveReady() override;
    // length: LNG=OFF characters of the message text + 32; LNG=ON the bytes
    // of the record (the head and the text that fitted the buffer).
    void ChReceive(std::uint16_t& length) override;
    void ChReceiveFlush() override;
    void ChTick() override;
    void ChSendTick() override;
    void ChReceiveTick() override;

    // The phone's manufacturer and model as it reported them.
    std::string PhoneIdentity() const;
    // What the poll's last "Global Error" in the receive result was about: a
    // stored message that cannot be decoded (its memory and index), messages
    // of a memory that could not be read, or a receive buffer too small; each
    // is reported once, and the messages stay on the phone. Empty before any.
    std::string ReceiveErrorDetail() const;
    // What the last send's "Global Error" was about, for instance "character
    // 3 '中' (U+4E2D) is not in the GSM 7-bit alphabet" or "the phone refused
    // part 2 of 3 or did not confirm it; the parts after it are dropped".
    // Empty before any.
    std::string SendErrorDetail() const;

private:
    struct tImpl;
    std::unique_ptr<tImpl> impl_;
};

using TAddChnSMS = TAddLayer<tChnSMS>;

}  // namespace wirelab
