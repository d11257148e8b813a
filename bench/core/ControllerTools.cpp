// The channel's tools beyond the message entry: its counters, a break on the
// line, a file sent block by block, and the named send buttons. Each is idle
// until it is used.

#include <algorithm>
#include <string>

#include "bench/core/BenchClock.h"
#include "bench/core/Controller.h"
#include "channels/serial/LineKeys.h"
#include "channels/stack/Stack.h"

namespace wirelab {

namespace {

// A file goes out in blocks of this size, or smaller ones where the stack
// takes no message so long.
constexpr std::size_t kFileBlock = 256;

tProtocolLayer Protocol() {
    return tLayerChoice::Decode(ChnHierarchy).protocol;
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- counters ---------------------------------------------------------------------

bool tChannel::CountsMessages() const {
    return Protocol() != tProtocolLayer::None;
}

// The line errors are the low byte of a code of the serial or the network port.
bool tChannel::LineLayerCode(tChnResult code) const {
    if (ChnCollection == nullptr) return false;
    const std::string layer = ChnCollection->NameOfClassNum(code & 0xFF00);
    return layer == "COM" || layer == "NET";
}

void tChannel::CountReceived(tChnResult before, tChnResult after, std::uint16_t length) {
    counters_.CountReceiveCode(before, LineLayerCode(before));
    counters_.CountReceiveCode(after, LineLayerCode(after));
    counters_.receivedBytes += length;
    if (CountsMessages()) ++counters_.receivedMessages;
}

void tChannel::SentOut(std::uint16_t length, bool repeated) {
    counters_.sentBytes += length;
    ++counters_.sentMessages;
    if (repeated) repeat_.Sent(BenchClock().MonotonicUs());
}

// --- break ------------------------------------------------------------------------

bool tChannel::SendBreak(int ms) {
    IStackHardware* hardware = link_.Hardware();
    if (state_ != tChannelState::csConnected || hardware == nullptr) {
        AddLine("BREAK is not sent: the channel has no connected serial port");
        return false;
    }
    const tChnResult result = hardware->SendBreak(stack_->Top(), ms);
    if (result == 0) {
        AddLine("BREAK of " + std::to_string(ms) + " ms");
        return true;
    }
    const std::string detail = stack_->ErrorDetail();
    AddLine("BREAK " + ErrorStr(result) + (detail.empty() ? "" : ": " + detail));
    return false;
}

// --- a file -----------------------------------------------------------------------

std::string tChannel::SendFile(const std::string& path, std::int32_t pauseMs) {
    if (state_ != tChannelState::csConnected || !stack_)
        return std::string("Channel ") + letter_ + " is not connected";
    if (Protocol() == tProtocolLayer::Lecom) return "A LECOM channel sends records, not files";
    if (file_.Running()) return "A file is being sent: " + file_.Path();
    std::string failure = file_.Start(path, pauseMs);
    if (failure.empty())
        AddLine("Sending file " + FileName(path) + ", " + std::to_string(file_.TotalBytes()) +
                " bytes");
    return failure;
}

void tChannel::CancelFile() {
    if (!file_.Running()) return;
    EndFile("File send cancelled after " + std::to_string(file_.SentBytes()) + " of " +
            std::to_string(file_.TotalBytes()) + " bytes");
}

void tChannel::EndFile(const std::string& line) {
    file_.Stop();
    AddLine(line);
}

// One block a tick at most, once the line has taken the one before.
void tChannel::FileTick() {
    if (!file_.Running() || stack_->SendBusy()) return;
    if (file_.Done())
        return EndFile("File sent: " + FileName(file_.Path()) + ", " +
                       std::to_string(file_.TotalBytes()) + " bytes");
    std::size_t block = std::min<std::size_t>(kFileBlock, sendBufSize_);
    if (const std::size_t sure = stack_->LongestSureSend(); sure > 0) block = std::min(block, sure);
    const std::int64_t now = BenchClock().MonotonicUs();
    const std::size_t length = file_.NextBlock(now, sendBuf_.get(), block);
    if (length == 0) {
        if (!file_.Running()) AddLine("File send stopped: " + file_.Failure());
        return;
    }
    const auto count = static_cast<std::uint16_t>(length);
    const tChnResult result = stack_->Send(sendBuf_.get(), count);
    if (result != 0)
        return EndFile("File send stopped: " + ErrorStr(result) + " after " +
                       std::to_string(file_.SentBytes()) + " bytes");
    file_.Sent(length, now);
    EchoSent(Protocol(), count);
    SentOut(count, false);
}

// --- macros -----------------------------------------------------------------------

std::optional<std::size_t> tChannel::RepeatingMacro() const {
    return repeat_.Running() ? repeatMacro_ : std::nullopt;
}

void tChannel::SendMacro(std::size_t index) {
    if (index >= macros_.size()) return;
    if (RepeatingMacro() == index) return StopRepeat("");
    if (!SendMacroBytes(index, false)) return;
    const tMacro& macro = macros_[index];
    if (macro.RepeatMs <= 0) return;
    repeatMacro_ = index;
    repeat_.Start(BenchClock().MonotonicUs(),
                  std::clamp(macro.RepeatMs, kRepeatMsMin, kRepeatMsMax));
}

// False when nothing went: a refusal shows as the message entry's would.
bool tChannel::SendMacroBytes(std::size_t index, bool repeated) {
    IMessageSink* messages = views_.Messages;
    const auto refuse = [this, messages](const std::string& text) {
        StopRepeat(text.substr(0, text.find('\n')));
        if (messages != nullptr) messages->ShowError(text);
        return false;
    };
    const std::string letter(1, letter_);
    if (state_ != tChannelState::csConnected || !stack_)
        return refuse("Can't send, Channel " + letter + " is not Connect");
    const tProtocolLayer protocol = Protocol();
    if (protocol == tProtocolLayer::Lecom) return refuse("Can't send a macro over LECOM");
    std::string bytes;
    if (auto refusal = MacroBytes(index, macros_[index], bytes)) return refuse(*refusal);
    if (bytes.empty()) return refuse("Macro " + std::to_string(index + 1) + " sends nothing");
    if (bytes.size() > sendBufSize_)
        return refuse(Refusal(kRangeCheckError, "Macro " + std::to_string(index + 1) + ": " +
                                                    std::to_string(bytes.size()) +
                                                    " bytes do not fit the send buffer of " +
                                                    std::to_string(sendBufSize_)));
    std::copy(bytes.begin(), bytes.end(), sendBuf_.get());
    const auto length = static_cast<std::uint16_t>(bytes.size());
    const tChnResult result = stack_->Send(sendBuf_.get(), length);
    if (result != 0) {
        AddLine("Send " + ErrorStr(result));
        StopRepeat("send error");
        return false;
    }
    EchoSent(protocol, length);
    SentOut(length, repeated);
    return true;
}

}  // namespace wirelab
