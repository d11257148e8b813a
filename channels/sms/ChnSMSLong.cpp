// The SMS layer's messages of any length (LNG=ON): a record of a head and its
// UTF-8 text, split into the PDUs of a concatenated set for sending; the
// parts read from the phone joined again, and each message written into the
// receive buffer as a record.
#include <algorithm>
#include <cstring>
#include <random>

#include "channels/sms/ChnSMSImpl.h"
#include "channels/sms/SmsError.h"
#include "channels/sms/SmsPdu.h"

namespace wirelab {

using namespace sms;

namespace {

template <class Enum>
bool Within(std::uint8_t value, Enum last) {
    return value <= static_cast<std::uint8_t>(last);
}

// Type 0 asks for the type a person's writing shows: "+49..." is
// international, other digits of unknown type.
tSmsAddress Destination(const tSmsTextHead& head) {
    const std::string_view text = head.Address.View();
    if (head.AddrType == 0) return SmsAddressOf(text);
    return {head.AddrType, std::string(text.starts_with('+') ? text.substr(1) : text)};
}

// A type read from the writing needs a number, or a name, to read it from.
bool NoDestination(const tSmsTextHead& head, const tSmsAddress& address) {
    return head.AddrType == 0 && (address.Text.empty() || address.Text == "+");
}

void MarkMissing(tSmsTextHead& head, const std::vector<std::uint8_t>& missing) {
    head.MissingCount = static_cast<std::uint8_t>(missing.size());
    for (const std::uint8_t part : missing)
        head.Missing[(part - 1) / 8] |= static_cast<std::uint8_t>(1u << ((part - 1) % 8));
}

bool IsText(const tSmsTextHead& head) {
    return head.Kind == static_cast<std::uint8_t>(tSmsRecordKind::Message) &&
           head.Coding != static_cast<std::uint8_t>(tSmsCoding::Data8);
}

}  // namespace

// --- records ---------------------------------------------------------------------

std::vector<std::uint8_t> SmsTextRecord(const tSmsTextHead& head, std::string_view text) {
    if (text.size() > kSmsMaxRecordText) return {};
    tSmsTextHead h = head;
    h.TextLength = static_cast<std::uint16_t>(text.size());
    std::vector<std::uint8_t> bytes(sizeof h + text.size());
    std::memcpy(bytes.data(), &h, sizeof h);
    std::memcpy(bytes.data() + sizeof h, text.data(), text.size());
    return bytes;
}

bool ReadSmsTextRecord(const void* data, std::size_t length, tSmsTextHead& head,
                       std::string& text) {
    if (data == nullptr || length < sizeof head) return false;
    std::memcpy(&head, data, sizeof head);
    if (length - sizeof head < head.TextLength) return false;
    text.assign(static_cast<const char*>(data) + sizeof head, head.TextLength);
    return true;
}

bool SmsPartMissing(const tSmsTextHead& head, unsigned part) {
    if (part == 0 || part > kSmsMaxParts) return false;
    return (head.Missing[(part - 1) / 8] >> ((part - 1) % 8) & 1) != 0;
}

std::uint16_t sms::FirstReference() {
    std::random_device random;
    return static_cast<std::uint16_t>(random());
}

// --- sending -----------------------------------------------------------------------

tSmsError EncodeSmsRecord(const tSmsTextHead& head, std::string_view text, std::uint16_t reference,
                          std::vector<std::string>& pdus) {
    pdus.clear();
    // Refused before anything is sent: no record could carry it to the layer.
    if (text.size() > kSmsMaxRecordText) return {tSmsFault::TextTooLong, text.size(), 0};
    tSmsLongMsg msg;
    msg.Text = text;
    msg.Type = tSmsPduType::Submit;
    msg.Address = Destination(head);
    if (NoDestination(head, msg.Address)) return {tSmsFault::NoAddress, 0, 0};
    msg.Coding = static_cast<tSmsCoding>(head.Coding);
    msg.Class = static_cast<tSmsClass>(head.Class);
    msg.PID = head.PID;
    msg.VPFormat = head.VPFormat;
    msg.VPMinutes = head.VPMinutes;
    msg.VPDays = head.VPDays;
    msg.TimeStamp = head.TimeStamp;
    msg.TimeZone = head.TimeZone;
    msg.WideReference = head.WideReference != 0;
    msg.Reference = static_cast<std::uint16_t>(reference & (msg.WideReference ? 0xFFFF : 0xFF));
    return EncodeSms(msg, pdus);
}

bool tChnSMS::tImpl::AcceptLong(const void* data, std::uint16_t length) {
    tSmsTextHead head;
    std::string text;
    if (!ReadSmsTextRecord(data, length, head, text))
        return Refuse("the record is shorter than its head and text");
    if (!Within(head.Coding, tSmsCoding::Ucs2) || !Within(head.Class, tSmsClass::Terminal))
        return Refuse("the record names no known coding or message class");
    const bool own = head.OwnReference != 0;
    const tSmsError e = EncodeSmsRecord(head, text, own ? head.Reference : nextReference, pdus);
    if (!e.Ok()) return Refuse(SmsErrorText(e));
    if (!own && pdus.size() > 1) ++nextReference;
    sentParts = 0;
    return true;
}

// --- receiving ---------------------------------------------------------------------

// A part that cannot be decoded is delivered as it came, marked, so that it
// is deleted from the phone like any other and not read again and again.
void tChnSMS::tImpl::TakePart(std::string_view tpdu) {
    tSmsPart part;
    const tSmsError e = DecodeSmsPart(tpdu, part);
    if (e.Ok()) parts.Add(part);
    DrainParts();
    if (e.Ok()) return;
    tRecord& record = ready.emplace_back();
    record.head.Kind = static_cast<std::uint8_t>(tSmsRecordKind::Undecodable);
    record.head.Status = phoneStatus;
    record.head.Fault = static_cast<std::uint8_t>(e.Fault);
    record.head.FaultIndex = static_cast<std::uint16_t>(std::min<std::size_t>(e.Index, 0xFFFF));
    record.text = tpdu;
}

void tChnSMS::tImpl::DrainParts() {
    tSmsLongMsg msg;
    while (parts.Take(msg)) ready.push_back(RecordOf(msg));
}

// The next message ready goes into the receive buffer, which is there.
bool tChnSMS::tImpl::DeliverReady() {
    DrainParts();
    if (ready.empty()) return false;
    takenRecord = std::move(ready.front());
    ready.pop_front();
    takenLong = true;
    receivedLength = WriteRecord(takenRecord);
    Written();
    return true;
}

tRecord tChnSMS::tImpl::RecordOf(const tSmsLongMsg& msg) const {
    tRecord record;
    tSmsTextHead& head = record.head;
    head.Kind = static_cast<std::uint8_t>(tSmsRecordKind::Message);
    head.Status = phoneStatus;
    head.Type = static_cast<std::uint8_t>(msg.Type);
    head.AddrType = msg.Address.Type;
    head.Address.Assign(SmsAddressText(msg.Address));
    head.Coding = static_cast<std::uint8_t>(msg.Coding);
    head.Class = static_cast<std::uint8_t>(msg.Class);
    head.PID = msg.PID;
    head.VPFormat = msg.VPFormat;
    head.VPMinutes = msg.VPMinutes;
    head.VPDays = msg.VPDays;
    head.TimeStamp = msg.TimeStamp;
    head.TimeZone = msg.TimeZone;
    head.WideReference = msg.WideReference ? 1 : 0;
    head.Reference = msg.Reference;
    head.Parts = msg.Parts;
    MarkMissing(head, msg.Missing);
    head.Fault = static_cast<std::uint8_t>(msg.TextFault.Fault);
    head.FaultIndex =
        static_cast<std::uint16_t>(std::min<std::size_t>(msg.TextFault.Index, 0xFFFF));
    record.text = msg.Text;
    return record;
}

// As much of the text as the buffer holds, a character never cut in two;
// the length of the record written.
std::uint16_t tChnSMS::tImpl::WriteRecord(const tRecord& record) {
    const std::string& text = record.text;
    std::size_t count =
        std::min<std::size_t>(text.size(), self.receiveSize_ - sizeof(tSmsTextHead));
    if (IsText(record.head))
        while (count > 0 && count < text.size() && (text[count] & 0xC0) == 0x80) --count;
    tSmsTextHead head = record.head;
    head.TextLength = static_cast<std::uint16_t>(count);
    head.Truncated = count < text.size() ? 1 : 0;
    auto* out = static_cast<std::uint8_t*>(self.receiveBuffer_);
    std::memcpy(out, &head, sizeof head);
    std::copy_n(text.data(), count, out + sizeof head);
    return static_cast<std::uint16_t>(sizeof head + count);
}

}  // namespace wirelab
